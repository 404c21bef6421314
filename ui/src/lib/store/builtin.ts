import type { Collection, InboxItem, Note, ReviewCard, RootProject } from './types';

// The collection a document starts with before hydration. It stays on screen
// only when nothing could be loaded, so it doubles as demonstration material.

function projects(): RootProject[] {
  return [
    {
      id: 'p1',
      name: '前端工程化',
      color: '#6366f1',
      noteCount: 12,
      children: [
        { id: 'p1-1', name: '构建工具', color: '#8b5cf6', noteCount: 5 },
        { id: 'p1-2', name: 'Monorepo', color: '#8b5cf6', noteCount: 3 },
        { id: 'p1-3', name: 'CI/CD', color: '#8b5cf6', noteCount: 4 },
      ],
    },
    {
      id: 'p2',
      name: '产品设计',
      color: '#f59e0b',
      noteCount: 8,
      children: [
        { id: 'p2-1', name: '交互设计', color: '#f97316', noteCount: 5 },
        { id: 'p2-2', name: '设计系统', color: '#f97316', noteCount: 3 },
      ],
    },
    { id: 'p3', name: '阅读笔记', color: '#22c55e', noteCount: 15, children: [] },
    { id: 'p4', name: '技术随笔', color: '#06b6d4', noteCount: 6, children: [] },
  ];
}

function notes(): Note[] {
  return [
    {
      id: 'n1',
      title: '为什么开发服务器可以秒开',
      excerpt: '开发阶段直接交给浏览器按需加载 ES 模块，只在请求到达时转换单个文件，启动时间不再随项目规模增长。',
      source: 'web',
      projectId: 'p1-1',
      tags: ['构建工具', 'ES 模块'],
      status: 'archived',
      createdAt: '2026-07-28',
      favorite: true,
      content:
        '<h2>按需转换</h2><p>传统打包器在启动前要把整个依赖图打成一个包；基于原生 ES 模块的开发服务器只在浏览器请求某个文件时才转换它，所以启动几乎是常数时间。</p>' +
        '<h2>依赖预构建</h2><p>第三方依赖往往由成百上千个小文件组成，预构建会把它们合并成少量模块并缓存，避免浏览器发出大量请求。</p>' +
        '<ul><li>源码：按需转换，热更新只替换变化的模块</li><li>依赖：预构建一次，强缓存</li></ul>',
      sourceUrl: 'https://example.com/articles/native-esm-dev-server',
    },
    {
      id: 'n2',
      title: 'Monorepo 的依赖提升与幽灵依赖',
      excerpt: '依赖被提升到根目录后，包可以引用自己没有声明的依赖，这就是幽灵依赖；严格的链接方式能让问题尽早暴露。',
      source: 'web',
      projectId: 'p1-2',
      tags: ['Monorepo', '包管理'],
      status: 'archived',
      createdAt: '2026-07-30',
      favorite: false,
      content:
        '<p>把所有工作区的依赖提升到根目录的 <code>node_modules</code> 能减少重复安装，但也带来一个副作用：某个包即使没有在自己的清单里声明依赖，也能在运行时找到它。</p>' +
        '<blockquote><p>本地一切正常，单独发布后才报错——这通常就是幽灵依赖。</p></blockquote>' +
        '<p>对策：使用符号链接加内容寻址存储的严格布局，或在 CI 中对每个包单独安装并运行测试。</p>',
      sourceUrl: 'https://example.com/blog/phantom-dependencies',
    },
    {
      id: 'n3',
      title: '流水线缓存的三条经验',
      excerpt: '缓存键要包含锁文件的哈希；只缓存可重建的产物；给缓存设置过期，避免旧产物掩盖问题。',
      source: 'markdown',
      projectId: 'p1-3',
      tags: ['CI/CD', '缓存', '效率'],
      status: 'archived',
      createdAt: '2026-08-02',
      favorite: true,
      content:
        '<h2>1. 缓存键包含锁文件哈希</h2><p>依赖一变，缓存自然失效，不会装到旧版本。</p>' +
        '<h2>2. 只缓存可重建的东西</h2><p>依赖目录、编译中间产物可以缓存；测试结果和发布包不要缓存。</p>' +
        '<h2>3. 缓存要会过期</h2><p>设置保留天数，定期从零构建一次，确认流水线在没有缓存时也能成功。</p>',
    },
    {
      id: 'n4',
      title: '费茨定律与按钮尺寸',
      excerpt: '指向目标所需的时间取决于距离与目标大小之比：常用操作要大、要近，危险操作要远离高频区域。',
      source: 'manual',
      projectId: 'p2-1',
      tags: ['交互设计', '可用性'],
      status: 'archived',
      createdAt: '2026-08-05',
      favorite: true,
      content:
        '<p><strong>费茨定律</strong>：移动到目标的时间 T = a + b·log₂(D/W + 1)，D 是距离，W 是目标宽度。</p>' +
        '<ul><li>主要按钮做大，放在视线和指针附近</li><li>屏幕边缘和角落相当于无限大的目标</li><li>删除等危险操作不要紧挨着高频按钮</li></ul>',
    },
    {
      id: 'n5',
      title: '设计令牌：从颜色到语义',
      excerpt: '把原始色值抽象为语义令牌（背景、表面、正文、强调），主题切换时只需替换一组值。',
      source: 'web',
      projectId: 'p2-2',
      tags: ['设计系统', '主题'],
      status: 'archived',
      createdAt: '2026-08-08',
      favorite: false,
      content:
        '<h2>两层令牌</h2><p>第一层是调色板：<code>indigo-500</code> 这样的原始色值；第二层是语义令牌：<code>--c-primary</code>、<code>--c-surface</code>。组件只引用语义令牌。</p>' +
        '<h2>好处</h2><p>深色模式只需要为语义令牌提供另一组取值，组件代码一行都不用改。</p>',
      sourceUrl: 'https://example.com/design/tokens-101',
    },
    {
      id: 'n6',
      title: '《认知天性》：提取练习',
      excerpt: '主动回忆比反复阅读更能巩固记忆；有间隔、有穿插的练习虽然感觉更难，长期效果却更好。',
      source: 'manual',
      projectId: 'p3',
      tags: ['阅读', '学习方法', '记忆'],
      status: 'reviewing',
      createdAt: '2026-08-10',
      favorite: true,
      content:
        '<h2>核心观点</h2><p>每一次从记忆中把知识“提取”出来，都会让这段记忆更牢固。反复阅读带来的熟悉感容易被误当成掌握。</p>' +
        '<h2>可以马上用的方法</h2><ol><li>读完一章先合上书，写下记得的要点</li><li>把复习分散到几天，而不是集中在一晚</li><li>不同主题的练习穿插进行</li></ol>',
    },
    {
      id: 'n7',
      title: '摇树优化失效的常见原因',
      excerpt: '带副作用的模块、CommonJS 导出和动态属性访问都会让打包器无法安全地删除未使用的代码。',
      source: 'ai',
      projectId: 'p1-1',
      tags: ['构建工具', '性能'],
      status: 'archived',
      createdAt: '2026-08-12',
      favorite: false,
      content:
        '<ul><li><strong>模块有副作用</strong>：顶层代码修改了全局对象，打包器不敢删除。可在包清单里声明无副作用。</li>' +
        '<li><strong>CommonJS 导出</strong>：导出对象在运行时才确定，静态分析无从下手。</li>' +
        '<li><strong>整体导入后动态访问</strong>：<code>lib[name]()</code> 让每个导出都可能被用到。</li></ul>',
    },
    {
      id: 'n8',
      title: '空状态设计清单',
      excerpt: '空状态要说明这里会出现什么、为什么现在是空的，并给出下一步可以做的一件事。',
      source: 'web',
      projectId: 'p2-1',
      tags: ['交互设计', '空状态'],
      status: 'reviewing',
      createdAt: '2026-08-14',
      favorite: false,
      content:
        '<p>一个好的空状态包含三件事：</p><ol><li>这里将来会显示什么</li><li>为什么现在是空的（首次使用、筛选过严、出错）</li><li>一个明确的下一步按钮</li></ol>' +
        '<p>不同原因的空状态应该区分文案，筛选导致的空结果要提供“清除筛选”。</p>',
      sourceUrl: 'https://example.com/ux/empty-states',
    },
    {
      id: 'n9',
      title: '本地优先应用的数据同步',
      excerpt: '数据先写本地再异步上传，界面永远不用等网络；冲突处理策略决定了用户会不会丢数据。',
      source: 'web',
      projectId: 'p4',
      tags: ['架构', '同步'],
      status: 'archived',
      createdAt: '2026-08-16',
      favorite: false,
      content:
        '<p>本地优先的应用把用户设备上的数据当作主副本：写操作立即落到本地，再在后台推送到服务器。</p>' +
        '<h2>冲突策略</h2><ul><li>整体覆盖：实现简单，后写者胜</li><li>按记录合并：需要每条记录的修改时间</li><li>操作日志：可以精确合并，但实现成本最高</li></ul>',
      sourceUrl: 'https://example.com/essays/local-first-sync',
    },
    {
      id: 'n10',
      title: '《思考，快与慢》：两个系统',
      excerpt: '系统一快速、自动、依赖直觉；系统二缓慢、费力、负责推理。很多判断偏差来自系统一替系统二做了决定。',
      source: 'manual',
      projectId: 'p3',
      tags: ['阅读', '心理学'],
      status: 'reviewing',
      createdAt: '2026-08-19',
      favorite: true,
      content:
        '<h2>两个系统</h2><p><strong>系统一</strong>：自动运行，几乎不费力，比如看到 2+2 就知道答案。<strong>系统二</strong>：需要集中注意力，比如计算 17×24。</p>' +
        '<h2>锚定效应</h2><p>先看到的数字会拉动后面的估计，即使它与问题毫无关系。</p>',
    },
    {
      id: 'n11',
      title: '用二分法定位性能回退',
      excerpt: '在已知正常和已知变慢的两个版本之间二分查找，配合可重复的基准测试，几步就能找到引入回退的提交。',
      source: 'web',
      projectId: 'p4',
      tags: ['性能', '调试', 'Git'],
      status: 'archived',
      createdAt: '2026-08-21',
      favorite: false,
      content:
        '<p>前提是有一个<strong>可重复、可自动判断</strong>的基准：同一台机器、同样的数据、多次取中位数。</p>' +
        '<p>然后在正常版本和变慢版本之间二分：每一步运行基准，标记好或坏，一千个提交也只需要十步左右。</p>',
      sourceUrl: 'https://example.com/posts/bisect-performance',
    },
    {
      id: 'n12',
      title: '正则表达式的灾难性回溯',
      excerpt: '嵌套量词遇到不匹配的输入时，回溯次数会指数增长；用原子写法或改写模式避免。',
      source: 'ai',
      projectId: 'p4',
      tags: ['正则', '性能'],
      status: 'archived',
      createdAt: '2026-08-23',
      favorite: false,
      content:
        '<p>模式 <code>(a+)+b</code> 匹配一长串 a 而结尾没有 b 时，引擎会尝试所有拆分方式，耗时呈指数增长。</p>' +
        '<ul><li>避免嵌套的量词</li><li>让各分支互斥</li><li>对用户输入设置长度上限和超时</li></ul>',
    },
    {
      id: 'n13',
      title: '《刻意练习》：走出舒适区',
      excerpt: '有效的练习有明确目标、及时反馈，并且始终略高于当前能力；单纯重复只会让水平停在原地。',
      source: 'manual',
      projectId: 'p3',
      tags: ['阅读', '成长', '学习方法'],
      status: 'reviewing',
      createdAt: '2026-08-25',
      favorite: false,
      content:
        '<h2>刻意练习的要素</h2><ol><li>明确、具体的目标</li><li>专注地投入</li><li>即时反馈</li><li>持续挑战略高于当前水平的任务</li></ol>' +
        '<p>“一万小时”不是魔法，关键在于练习的质量而不是时长。</p>',
    },
  ];
}

function inboxItems(): InboxItem[] {
  return [
    {
      id: 'i1',
      title: 'HTTP 缓存：强缓存与协商缓存',
      excerpt: 'Cache-Control 决定资源能否直接复用；过期后再用 ETag 或 Last-Modified 向服务器确认。',
      source: 'web',
      url: 'https://example.com/web/http-caching',
      status: 'pending',
      createdAt: '2026-08-26 16:00',
    },
    {
      id: 'i2',
      title: '周会想法：复习提醒',
      excerpt: '每天早上固定时间提醒复习，到期卡片超过 20 张时提示分批完成。',
      source: 'manual',
      status: 'pending',
      createdAt: '2026-08-26 18:20',
    },
    {
      id: 'i3',
      title: '无障碍：键盘焦点的可见性',
      excerpt: '不要移除焦点轮廓；自定义焦点样式时保证足够的对比度，并让焦点顺序符合阅读顺序。',
      source: 'web',
      url: 'https://example.com/a11y/focus-visible',
      status: 'processing',
      createdAt: '2026-08-27 08:45',
    },
    {
      id: 'i4',
      title: '读书摘录：番茄工作法',
      excerpt: '25 分钟专注、5 分钟休息，四个番茄后长休息一次；被打断的番茄不算数。',
      mdContent:
        '## 番茄工作法\n\n- 25 分钟专注，5 分钟休息\n- 每四个番茄后休息 15～30 分钟\n- 被打断的番茄作废，重新开始',
      source: 'markdown',
      status: 'archived',
      createdAt: '2026-08-27 09:10',
    },
    {
      id: 'i5',
      title: '整理：数据库索引的选择',
      excerpt: '区分度高的列适合建索引；联合索引遵循最左前缀；频繁更新的列要权衡写入成本。',
      source: 'ai',
      status: 'pending',
      createdAt: '2026-08-27 10:30',
    },
  ];
}

interface CardRow {
  id: string;
  from: { note: string } | { project: string };
  type: 'question' | 'article';
  difficulty: 'easy' | 'medium' | 'hard';
  repetitions: number;
  easeFactor: number;
  intervalDays: number;
  nextReviewDate: string;
  question: string;
  answer: string;
  lastReview: string;
  nextReview: string;
  archived?: boolean;
}

const CARD_ROWS: CardRow[] = [
  {
    id: 'rc1', from: { note: 'n6' }, type: 'question', difficulty: 'medium',
    repetitions: 2, easeFactor: 2.5, intervalDays: 3, nextReviewDate: '2026-08-28T09:00:00.000Z',
    question: '为什么说提取练习比反复阅读更有效？',
    answer: '每次主动回忆都会强化记忆的提取路径；反复阅读只带来熟悉感，容易被误认为已经掌握。',
    lastReview: '3天前', nextReview: '今天',
  },
  {
    id: 'rc2', from: { note: 'n4' }, type: 'question', difficulty: 'easy',
    repetitions: 3, easeFactor: 2.6, intervalDays: 6, nextReviewDate: '2026-08-28T10:00:00.000Z',
    question: '费茨定律中，哪两个量决定指向目标所需的时间？',
    answer: '到目标的距离 D 和目标的宽度 W：T = a + b·log₂(D/W + 1)。',
    lastReview: '6天前', nextReview: '今天',
  },
  {
    id: 'rc3', from: { note: 'n8' }, type: 'article', difficulty: 'hard',
    repetitions: 1, easeFactor: 2.3, intervalDays: 1, nextReviewDate: '2026-08-28T11:00:00.000Z',
    question: '空状态设计清单',
    answer: '说明将来显示什么；解释为什么是空的；给出一个明确的下一步。筛选导致的空结果提供“清除筛选”。',
    lastReview: '1天前', nextReview: '今天',
  },
  {
    id: 'rc4', from: { note: 'n1' }, type: 'question', difficulty: 'medium',
    repetitions: 4, easeFactor: 2.5, intervalDays: 12, nextReviewDate: '2026-08-28T12:00:00.000Z',
    question: '基于原生 ES 模块的开发服务器为什么启动快？',
    answer: '启动时不打包整个依赖图，只在浏览器请求某个文件时才转换它；第三方依赖预构建并缓存。',
    lastReview: '12天前', nextReview: '今天',
  },
  {
    id: 'rc5', from: { note: 'n10' }, type: 'question', difficulty: 'medium',
    repetitions: 2, easeFactor: 2.5, intervalDays: 3, nextReviewDate: '2026-08-28T13:00:00.000Z',
    question: '系统一和系统二分别有什么特点？',
    answer: '系统一快速、自动、不费力，依赖直觉；系统二缓慢、费力，需要集中注意力进行推理。',
    lastReview: '3天前', nextReview: '今天',
  },
  {
    id: 'rc6', from: { note: 'n1' }, type: 'question', difficulty: 'hard',
    repetitions: 1, easeFactor: 2.36, intervalDays: 1, nextReviewDate: '2026-08-28T14:00:00.000Z',
    question: '依赖预构建解决了什么问题？',
    answer: '把由大量小文件组成的第三方依赖合并成少量模块并缓存，避免浏览器发出成百上千个请求。',
    lastReview: '1天前', nextReview: '今天',
  },
  {
    id: 'rc7', from: { note: 'n6' }, type: 'question', difficulty: 'easy',
    repetitions: 2, easeFactor: 2.5, intervalDays: 3, nextReviewDate: '2026-09-01T09:00:00.000Z',
    question: '什么是间隔练习？',
    answer: '把同一内容的练习分散到不同的日子进行，而不是集中在一次完成。',
    lastReview: '2天前', nextReview: '9月1日', archived: true,
  },
  {
    id: 'rc8', from: { note: 'n4' }, type: 'question', difficulty: 'medium',
    repetitions: 3, easeFactor: 2.5, intervalDays: 6, nextReviewDate: '2026-08-29T09:00:00.000Z',
    question: '为什么屏幕角落是很容易点中的位置？',
    answer: '指针在屏幕边缘会被挡住，角落相当于宽度无限大的目标，按费茨定律所需时间最短。',
    lastReview: '5天前', nextReview: '明天',
  },
  {
    id: 'rc9', from: { note: 'n8' }, type: 'article', difficulty: 'medium',
    repetitions: 2, easeFactor: 2.5, intervalDays: 3, nextReviewDate: '2026-08-28T15:00:00.000Z',
    question: '空状态设计清单',
    answer: '首次使用、筛选过严、出错三种空状态要用不同的文案，并各自给出下一步。',
    lastReview: '3天前', nextReview: '今天',
  },
  {
    id: 'rc10', from: { note: 'n10' }, type: 'question', difficulty: 'easy',
    repetitions: 5, easeFactor: 2.5, intervalDays: 20, nextReviewDate: '2026-08-28T16:00:00.000Z',
    question: '什么是锚定效应？',
    answer: '先接触到的数字会影响随后的估计，即使这个数字与问题无关。',
    lastReview: '20天前', nextReview: '今天',
  },
  {
    id: 'rc11', from: { project: 'p4' }, type: 'question', difficulty: 'medium',
    repetitions: 1, easeFactor: 2.5, intervalDays: 1, nextReviewDate: '2026-08-28T17:00:00.000Z',
    question: 'HTTP 状态码 304 表示什么？',
    answer: '资源未修改：协商缓存命中，浏览器可以继续使用本地副本。',
    lastReview: '1天前', nextReview: '今天',
  },
  {
    id: 'rc12', from: { project: 'p4' }, type: 'question', difficulty: 'hard',
    repetitions: 1, easeFactor: 2.3, intervalDays: 1, nextReviewDate: '2026-08-28T18:00:00.000Z',
    question: '二分查找定位一千个提交中的回退，大约需要几步？',
    answer: '约 10 步，因为 2¹⁰ = 1024。',
    lastReview: '1天前', nextReview: '今天',
  },
  {
    id: 'rc13', from: { project: 'p3' }, type: 'question', difficulty: 'easy',
    repetitions: 0, easeFactor: 2.5, intervalDays: 0, nextReviewDate: '2026-08-28T19:00:00.000Z',
    question: '番茄工作法中，一个番茄钟是多长时间？',
    answer: '25 分钟专注，随后休息 5 分钟。',
    lastReview: '新建', nextReview: '今天',
  },
];

function cards(noteList: Note[]): ReviewCard[] {
  return CARD_ROWS.map((row) => {
    const card: ReviewCard =
      'note' in row.from
        ? {
            id: row.id,
            noteId: row.from.note,
            noteTitle: noteList.find((n) => n.id === (row.from as { note: string }).note)?.title ?? '',
          } as ReviewCard
        : ({ id: row.id, noteId: null, projectId: row.from.project, noteTitle: '' } as ReviewCard);
    Object.assign(card, {
      type: row.type,
      question: row.question,
      answer: row.answer,
      difficulty: row.difficulty,
      lastReview: row.lastReview,
      nextReview: row.nextReview,
      repetitions: row.repetitions,
      easeFactor: row.easeFactor,
      intervalDays: row.intervalDays,
      nextReviewDate: row.nextReviewDate,
    });
    if (row.archived) card.archived = true;
    return card;
  });
}

export function createBuiltinCollection(): Collection {
  const noteList = notes();
  return {
    user: { name: '林小雨', email: 'xiaoyu.lin@example.com', avatar: '林' },
    projects: projects(),
    notes: noteList,
    inboxItems: inboxItems(),
    reviewCards: cards(noteList),
    reviewLog: [],
  };
}
