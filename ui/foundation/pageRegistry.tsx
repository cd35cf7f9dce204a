import { lazy, type ComponentType } from 'react';
import type { PageId } from './pages';
import { placeholderPage } from './PlaceholderPage';

// Which component draws each page of the main layout, and the mini window's screen.
//
// Each page lives in its own area and is imported lazily, so its code (and the chart library) stays
// out of the first download and arrives when the page is first opened. A page not built yet is a
// plain frame with its title. To put a page in place, change its one line to
//
//   ledger: lazy(() => import('../money/LedgerPage')),
//
// where the module's default export is the page component, taking no props (it reads the session,
// the profile and the page selection through their hooks).
export const PAGE_COMPONENTS: Readonly<Record<PageId, ComponentType>> = {
  dashboard: placeholderPage('dashboard'),
  assistant: lazy(() => import('../assistant/AssistantPage')),
  invest: placeholderPage('invest'),
  ledger: lazy(() => import('../money/LedgerPage')),
  webtoon: placeholderPage('webtoon'),
  game: placeholderPage('game'),
  cost: placeholderPage('cost'),
  community: lazy(() => import('./ComingLater')),
};

// The mini window's screen: the tab row and the compact chat and game. Same convention, default export.
export const MiniScreen: ComponentType = lazy(() => import('../assistant/MiniScreen'));
