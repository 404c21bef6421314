import { BarChart3, Flame } from 'lucide-react';
import { useMemo, type ReactNode } from 'react';
import { useLocale, type LocaleKey } from '../../lib/i18n';
import { DB, projectMap } from '../../lib/store/db';
import { getCardRootProjectId } from '../../lib/store/operations';
import { PageTopbar } from '../frame/PageTopbar';
import { ReviewViewSwitch } from './ReviewViewSwitch';
import { computeReviewStats, type Retention, type ReviewStats } from './stats';
import './stats.css';

const CELL = 11;
const GAP = 2;
const STEP = CELL + GAP;

function dateLabel(ms: number, locale: string): string {
  const d = new Date(ms);
  if (locale === 'zh') return `${d.getFullYear()}年${d.getMonth() + 1}月${d.getDate()}日`;
  return d.toLocaleDateString('en-US', { year: 'numeric', month: 'short', day: 'numeric' });
}

/** 0 for none, then four steps relative to the busiest day. */
function level(n: number, max: number): number {
  if (n <= 0 || max <= 0) return 0;
  return Math.min(4, Math.ceil((n / max) * 4));
}

function percent(rate: number | null): string {
  return rate === null ? '—' : `${Math.round(rate * 100)}%`;
}

/** A figure with its explanation on hover (and for screen readers). */
function Figure({ label, hint, value, sub }: { label: string; hint: string; value: ReactNode; sub?: ReactNode }) {
  return (
    <div className="stats-figure" title={hint}>
      <span className="stats-figure-label">{label}</span>
      <span className="stats-figure-value">{value}</span>
      {sub && <span className="stats-figure-sub">{sub}</span>}
      <span className="stats-sr">{hint}</span>
    </div>
  );
}

function Panel({ title, hint, children, extra }: { title: string; hint: string; children: ReactNode; extra?: ReactNode }) {
  return (
    <section className="stats-panel">
      <header className="stats-panel-head" title={hint}>
        <h2>{title}</h2>
        {extra}
      </header>
      <p className="stats-panel-hint">{hint}</p>
      {children}
    </section>
  );
}

function Heatmap({ stats, locale, t }: { stats: ReviewStats; locale: string; t: (k: LocaleKey, v?: Record<string, string | number>) => string }) {
  const max = Math.max(0, ...stats.perDay);
  // columns are weeks starting on Monday; the first column may be partial
  const firstDow = (new Date(stats.dayStarts[0]).getDay() + 6) % 7;
  const weeks = Math.ceil((firstDow + stats.perDay.length) / 7);
  return (
    <svg className="stats-heatmap" viewBox={`0 0 ${weeks * STEP} ${7 * STEP}`} role="img" aria-label={t('stats.heatmapTitle')}>
      {stats.perDay.map((n, i) => {
        const slot = firstDow + i;
        return (
          <rect
            key={i}
            className={`stats-cell l${level(n, max)}`}
            x={Math.floor(slot / 7) * STEP}
            y={(slot % 7) * STEP}
            width={CELL}
            height={CELL}
            rx={2}
          >
            <title>{t('stats.heatmapCell', { date: dateLabel(stats.dayStarts[i], locale), n })}</title>
          </rect>
        );
      })}
    </svg>
  );
}

function Forecast({ stats, locale, t }: { stats: ReviewStats; locale: string; t: (k: LocaleKey, v?: Record<string, string | number>) => string }) {
  const max = Math.max(1, ...stats.forecast);
  const w = 12;
  const h = 80;
  const today = stats.dayStarts[stats.dayStarts.length - 1];
  const base = new Date(today);
  return (
    <svg className="stats-forecast" viewBox={`0 0 ${stats.forecast.length * (w + 2)} ${h + 14}`} role="img" aria-label={t('stats.forecastTitle')}>
      {stats.forecast.map((n, i) => {
        const bh = n === 0 ? 0 : Math.max(2, (n / max) * h);
        const day = new Date(base.getFullYear(), base.getMonth(), base.getDate() + i).getTime();
        return (
          <g key={i}>
            <rect className="stats-bar-hit" x={i * (w + 2)} y={0} width={w} height={h}>
              <title>{t('stats.forecastBar', { date: dateLabel(day, locale), n })}</title>
            </rect>
            <rect className="stats-bar" x={i * (w + 2)} y={h - bh} width={w} height={bh} rx={2}>
              <title>{t('stats.forecastBar', { date: dateLabel(day, locale), n })}</title>
            </rect>
            {n > 0 && (
              <text className="stats-bar-label" x={i * (w + 2) + w / 2} y={h + 11} textAnchor="middle">
                {n}
              </text>
            )}
          </g>
        );
      })}
    </svg>
  );
}

function RetentionFigure({ label, hint, r, t }: { label: string; hint: string; r: Retention; t: (k: LocaleKey, v?: Record<string, string | number>) => string }) {
  return <Figure label={label} hint={hint} value={percent(r.rate)} sub={t('stats.retentionCount', { passed: r.passed, total: r.total })} />;
}

/** Statistics of the review: history, today, what is coming, retention, projects. */
export function StatsView() {
  const { t, locale } = useLocale();
  const stats = useMemo(
    () =>
      computeReviewStats(
        DB.reviewLog,
        DB.reviewCards,
        getCardRootProjectId,
        DB.projects.map((p) => p.id),
      ),
    [],
  );
  const empty = stats.totalReviews === 0;

  return (
    <>
      <PageTopbar title={t('stats.title')} />
      <div className="page-content review-page stats-page">
        <ReviewViewSwitch />
        {empty && (
          <div className="stats-empty">
            <span className="review-empty-icon" aria-hidden="true">
              <BarChart3 size={28} />
            </span>
            <h2 className="review-empty-title">{t('stats.emptyTitle')}</h2>
            <p className="review-empty-desc">{t('stats.emptyDesc')}</p>
          </div>
        )}
        <div className="stats-grid">
          <Panel
            title={t('stats.heatmapTitle')}
            hint={t('stats.heatmapHint')}
            extra={
              <span className="stats-streak" title={t('stats.streakHint')}>
                <Flame size={14} aria-hidden="true" />
                {t('stats.streak', { n: stats.streak })}
              </span>
            }
          >
            <Heatmap stats={stats} locale={locale} t={t} />
          </Panel>
          <Panel title={t('stats.todayTitle')} hint={t('stats.todayReviewedHint')}>
            <div className="stats-figures">
              <Figure label={t('stats.todayReviewed')} hint={t('stats.todayReviewedHint')} value={<span className="stats-today-count">{stats.today.reviewed}</span>} />
              <Figure label={t('stats.todayAgainRate')} hint={t('stats.todayAgainRateHint')} value={percent(stats.today.againRate)} />
              <Figure
                label={t('stats.todayTime')}
                hint={t('stats.todayTimeHint')}
                value={t('stats.minutes', { n: Math.round((stats.today.timeMs / 60000) * 10) / 10 })}
              />
            </div>
          </Panel>
          <Panel title={t('stats.forecastTitle')} hint={t('stats.forecastHint')}>
            <Forecast stats={stats} locale={locale} t={t} />
          </Panel>
          <Panel title={t('stats.retentionTitle')} hint={t('stats.retentionNewHint')}>
            <div className="stats-figures">
              <RetentionFigure label={t('stats.retentionNew')} hint={t('stats.retentionNewHint')} r={stats.retention.young} t={t} />
              <RetentionFigure label={t('stats.retentionMature')} hint={t('stats.retentionMatureHint')} r={stats.retention.mature} t={t} />
            </div>
          </Panel>
          <Panel title={t('stats.projectsTitle')} hint={t('stats.projectsHint')}>
            <table className="stats-projects">
              <thead>
                <tr>
                  <th scope="col">{t('common.project')}</th>
                  <th scope="col" title={t('stats.projectsHint')}>{t('stats.colCards')}</th>
                  <th scope="col" title={t('stats.projectsHint')}>{t('stats.colDue')}</th>
                  <th scope="col" title={t('stats.projectsHint')}>{t('stats.colReviews')}</th>
                </tr>
              </thead>
              <tbody>
                {stats.projects.map((p) => {
                  const project = p.id === null ? undefined : projectMap.get(p.id);
                  return (
                    <tr key={p.id ?? '-'}>
                      <td>
                        <span className="cards-tab-dot" style={{ background: project?.color ?? 'var(--c-text-muted)' }} aria-hidden="true" />
                        {project?.name ?? t('cards.ungrouped')}
                      </td>
                      <td>{p.cards}</td>
                      <td>{p.due}</td>
                      <td>{p.reviews}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </Panel>
        </div>
      </div>
    </>
  );
}
