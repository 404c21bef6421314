import { Check, HelpCircle, ListChecks, Network } from 'lucide-react';
import { lazy, Suspense, useCallback, useMemo, useState } from 'react';
import { useLocale, type LocaleKey } from '../../lib/i18n';
import { DB } from '../../lib/store/db';
import { PageTopbar } from '../frame/PageTopbar';
import { CardsManageView } from './CardsManageView';
import { ALL_LAYERS, type GraphLayer, type LayerVisibility } from './flow-data';
import '../review/review.css';
import './cards.css';

// The canvas library is large: fetched when the graph tab is first opened.
const MemoryGraphView = lazy(() => import('./MemoryGraphView'));

type Tab = 'manage' | 'graph';

const LAYER_KEYS: ReadonlyArray<{ layer: GraphLayer; label: LocaleKey; show: LocaleKey; hide: LocaleKey }> = [
  { layer: 'project', label: 'common.project', show: 'cards.showProjectLayer', hide: 'cards.hideProjectLayer' },
  { layer: 'note', label: 'cards.noteLayer', show: 'cards.showNoteLayer', hide: 'cards.hideNoteLayer' },
  { layer: 'card', label: 'sidebar.nav.cards', show: 'cards.showCardLayer', hide: 'cards.hideCardLayer' },
];

/** The cards route: manage every card, or see projects, notes and cards as a graph. */
export function CardsScreen() {
  const { t } = useLocale();
  const [version, setVersion] = useState(0);
  // The screen's copy of the card list, taken again after each change made here.
  const cards = useMemo(() => [...DB.reviewCards], [version]); // eslint-disable-line react-hooks/exhaustive-deps
  const [tab, setTab] = useState<Tab>('manage');
  const [layers, setLayers] = useState<LayerVisibility>(ALL_LAYERS);
  const refresh = useCallback(() => setVersion((v) => v + 1), []);

  return (
    <>
      <PageTopbar title={t('sidebar.nav.cards')} />
      <div className="page-content cards-page">
        <div className="cards-tabs" role="tablist">
          <button type="button" role="tab" aria-selected={tab === 'manage'} className={`cards-tab${tab === 'manage' ? ' active' : ''}`} onClick={() => setTab('manage')}>
            <ListChecks size={14} aria-hidden="true" />
            {t('cards.manage')}
            <span className="cards-tab-count">{cards.length}</span>
          </button>
          <button type="button" role="tab" aria-selected={tab === 'graph'} className={`cards-tab${tab === 'graph' ? ' active' : ''}`} onClick={() => setTab('graph')}>
            <Network size={14} aria-hidden="true" />
            {t('cards.graph')}
          </button>
        </div>
        {tab === 'manage' ? (
          <CardsManageView cards={cards} onChanged={refresh} />
        ) : (
          <GraphTab cards={cards} version={version} layers={layers} onLayers={setLayers} />
        )}
      </div>
    </>
  );
}

function GraphTab({ cards, version, layers, onLayers }: { cards: typeof DB.reviewCards; version: number; layers: LayerVisibility; onLayers: (l: LayerVisibility) => void }) {
  const { t } = useLocale();
  const counts = useMemo(() => {
    const notes = new Set<string>();
    for (const c of cards) if (c.noteId) notes.add(c.noteId);
    return { project: DB.projects.length, note: notes.size, card: cards.length };
  }, [cards]);
  return (
    <div className="memory-graph-view">
      <div className="mg-toolbar">
        {LAYER_KEYS.map(({ layer, label, show, hide }) => {
          const on = layers[layer];
          return (
            <button
              key={layer}
              type="button"
              className={`mg-legend mg-legend-${layer} ${on ? 'on' : 'off'}`}
              aria-pressed={on}
              title={t(on ? hide : show)}
              onClick={() => onLayers({ ...layers, [layer]: !on })}
            >
              <span className="mg-legend-check" aria-hidden="true">
                {on && <Check size={11} />}
              </span>
              {t(label)}
              <span className="mg-legend-count">{counts[layer]}</span>
            </button>
          );
        })}
        <span className="mg-toolbar-tip">{t('cards.toolbarTip')}</span>
      </div>
      <Suspense
        fallback={
          <div className="mg-canvas mg-loading">
            <HelpCircle size={22} aria-hidden="true" />
            {t('cards.loadingGraph')}
          </div>
        }
      >
        {/* mounted anew for every change of cards or layers: the graph is rebuilt from scratch */}
        <MemoryGraphView key={`${version}:${+layers.project}${+layers.note}${+layers.card}`} cards={cards} layers={layers} />
      </Suspense>
      <p className="mg-hint">{t('cards.graphHint')}</p>
    </div>
  );
}
