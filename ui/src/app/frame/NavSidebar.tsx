import { BookOpen, Brain, ChevronLeft, ChevronRight, Download, Inbox, LayoutGrid, Search } from 'lucide-react';
import { useEffect, useRef, type MouseEvent, type PointerEvent } from 'react';
import { Link, useLocation } from 'react-router';
import { VeskoraLogo } from '../../components/VeskoraLogo';
import { openSearchPalette } from '../../components/SearchPalette';
import type { AuthUser } from '../../lib/cloud/session';
import { DOWNLOAD_URL } from '../../lib/config';
import { useLocale, type ThemeMode } from '../../lib/i18n';
import { DB } from '../../lib/store/db';
import { isDueToday } from '../../lib/store/schedule';
import { UserMenu, userIdentity } from './UserMenu';
import { preloadScreen } from '../screens';
import { hostWindow } from './WindowControls';

export const NAV_ITEMS = [
  { key: 'inbox', path: '/', icon: Inbox },
  { key: 'knowledge', path: '/knowledge', icon: BookOpen },
  { key: 'cards', path: '/cards', icon: LayoutGrid },
  { key: 'review', path: '/review', icon: Brain },
] as const;

/** Unarchived cards due within the next 24 hours. */
export function dueCount(now: number = Date.now()): number {
  let n = 0;
  for (const card of DB.reviewCards) if (!card.archived && isDueToday(card.nextReviewDate, now)) n++;
  return n;
}

const DRAG_PARTS = ['nav-logo', 'nav-brand', 'nav-brand-sub'];

function isDragPart(el: Element | null): boolean {
  for (let node = el; node; node = node.parentElement) {
    if (DRAG_PARTS.some((c) => node!.classList.contains(c))) return true;
    if (node.classList.contains('nav-header')) return false;
  }
  return false;
}

interface NavSidebarProps {
  collapsed: boolean;
  onToggleCollapsed: () => void;
  menuOpen: boolean;
  onMenuOpen: (open: boolean) => void;
  user: AuthUser | null;
  themeMode: ThemeMode;
  onThemeMode: (mode: ThemeMode) => void;
}

export function NavSidebar({ collapsed, onToggleCollapsed, menuOpen, onMenuOpen, user, themeMode, onThemeMode }: NavSidebarProps) {
  const { t } = useLocale();
  const { pathname } = useLocation();
  const footer = useRef<HTMLDivElement>(null);
  const due = dueCount();
  const me = userIdentity(user, t);

  useEffect(() => {
    if (!menuOpen) return;
    const onDown = (e: globalThis.MouseEvent) => {
      if (footer.current && !footer.current.contains(e.target as Node)) onMenuOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onMenuOpen(false);
    };
    window.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey);
    };
  }, [menuOpen, onMenuOpen]);

  const onHeaderPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || e.detail > 1) return;
    if (e.target === e.currentTarget || isDragPart(e.target as Element)) hostWindow('startDragging');
  };
  const onHeaderDoubleClick = (e: MouseEvent<HTMLDivElement>) => {
    if (isDragPart(e.target as Element)) hostWindow('toggleMaximize');
  };

  const edgeLabel = collapsed ? t('sidebar.expandSidebar') : t('sidebar.collapseSidebar');
  const c = collapsed ? ' collapsed' : '';

  return (
    <aside className={`app-nav${c}`}>
      <button type="button" className="nav-edge-btn" onClick={onToggleCollapsed} title={edgeLabel} aria-label={edgeLabel} aria-expanded={!collapsed}>
        {collapsed ? <ChevronRight size={14} aria-hidden="true" /> : <ChevronLeft size={14} aria-hidden="true" />}
      </button>
      <div className="nav-header" onPointerDown={onHeaderPointerDown} onDoubleClick={onHeaderDoubleClick}>
        <VeskoraLogo className="nav-logo" size={22} />
        {!collapsed && (
          <div className="nav-brand-text">
            <span className="nav-brand">Veskora</span>
            <span className="nav-brand-sub">AI Knowledge</span>
          </div>
        )}
      </div>
      <button
        type="button"
        className={`nav-search${c}`}
        onClick={openSearchPalette}
        title={collapsed ? t('sidebar.searchHint') : undefined}
        aria-label={t('sidebar.searchHint')}
      >
        <Search size={16} aria-hidden="true" />
        {!collapsed && (
          <>
            <span className="nav-search-label">{t('common.search')}</span>
            <kbd className="nav-search-kbd">⌘K</kbd>
          </>
        )}
      </button>
      <nav className="nav-items" aria-label="Veskora">
        {NAV_ITEMS.map(({ key, path, icon: Icon }) => {
          const active = pathname === path;
          const label = t(`sidebar.nav.${key}`);
          const badge = key === 'review' && due > 0;
          return (
            <Link
              key={key}
              to={path}
              className={`nav-item${active ? ' active' : ''}${c}`}
              aria-current={active ? 'page' : undefined}
              title={collapsed ? label : undefined}
              aria-label={badge ? `${label} (${due})` : label}
              onPointerEnter={() => void preloadScreen(path)}
              onFocus={() => void preloadScreen(path)}
            >
              <Icon size={18} aria-hidden="true" />
              {!collapsed && <span className="nav-label">{label}</span>}
              {badge &&
                (collapsed ? (
                  <span className="nav-badge-dot" aria-hidden="true" />
                ) : (
                  <span className="nav-badge" aria-hidden="true">
                    {due}
                  </span>
                ))}
            </Link>
          );
        })}
      </nav>
      <div className="nav-footer" ref={footer}>
        <a
          className={`nav-download${c}`}
          href={DOWNLOAD_URL}
          target="_blank"
          rel="noopener noreferrer"
          title={collapsed ? t('download.desktop') : undefined}
          aria-label={t('download.desktop')}
        >
          <Download size={16} aria-hidden="true" />
          {!collapsed && <span>{t('download.desktop')}</span>}
        </a>
        {menuOpen && <UserMenu user={user} themeMode={themeMode} onThemeMode={onThemeMode} onClose={() => onMenuOpen(false)} />}
        <button
          type="button"
          className={`nav-user${menuOpen ? ' menu-open' : ''}${c}`}
          title={t('sidebar.userMenuHint')}
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          onClick={() => onMenuOpen(!menuOpen)}
          onContextMenu={(e) => {
            e.preventDefault();
            onMenuOpen(true);
          }}
        >
          <span className="nav-avatar" aria-hidden="true">
            {me.avatar}
          </span>
          {!collapsed && (
            <span className="nav-user-text">
              <span className="nav-user-name">{me.name}</span>
              <span className="nav-user-sub">{me.sub}</span>
            </span>
          )}
        </button>
      </div>
    </aside>
  );
}
