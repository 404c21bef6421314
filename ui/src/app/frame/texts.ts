import { getLocale } from '../../lib/i18n';

// Texts of the storage warning. They are not in the shared locale tables yet;
// kept here, in both languages, until they move there.
const TEXTS = {
  zh: {
    saveFailed: '无法保存到本地存储（空间可能已满）。最近的更改只在本窗口中，关闭后会丢失。',
    saveBlocked: '本地存储中的数据无法读取，已暂停保存以免覆盖它。最近的更改只在本窗口中。',
    exportNow: '导出数据',
    dismiss: '关闭提示',
    pageSoon: '此页面即将上线',
  },
  en: {
    saveFailed: 'Could not save to local storage (it may be full). Recent changes live only in this window and are lost when it closes.',
    saveBlocked: 'The data in local storage could not be read, so saving is paused to avoid overwriting it. Recent changes live only in this window.',
    exportNow: 'Export data',
    dismiss: 'Dismiss',
    pageSoon: 'This page is on its way',
  },
} as const;

export type FrameText = keyof (typeof TEXTS)['zh'];

export function frameText(key: FrameText): string {
  return TEXTS[getLocale()][key];
}
