import { lazy, Suspense, type ComponentType } from 'react';
import type { ScreenRegistry } from '../foundation/screenRegistry';
import { PAGES, START_PAGE, type PageId } from './pages';

// Which component draws each page of the main layout, and the mini window's screen.
//
// Each page lives in its own area and is imported lazily, so its code (and the chart library) stays
// out of the first download and arrives when the page is first opened. A new page is its entry in
// `pages.ts` and its one line here,
//
//   ledger: lazy(() => import('../money/LedgerPage')),
//
// where the module's default export is the page component, taking no props. Until it is built, a
// page can be `placeholderPage(entry)`: a plain frame with its title.
const MiniScreen = lazy(() => import('../assistant/MiniScreen'));
const CompactGamePage = lazy(() => import('../game/CompactGamePage'));

// The game tab's body waits for its code inside the tab, so the tab row stays while it arrives.
function MiniGameTab() {
  return (
    <Suspense fallback={null}>
      <CompactGamePage />
    </Suspense>
  );
}

// The mini window's screen: the tab row with the compact chat and, on its game tab, the game
// companion's compact page (handed in here, so the assistant's area never imports the game's).
function MiniWindow() {
  return <MiniScreen gameTab={MiniGameTab} />;
}

export const SCREENS: ScreenRegistry<PageId> = {
  pages: PAGES,
  startPage: START_PAGE,
  components: {
    dashboard: lazy(() => import('../daily/DashboardPage')),
    assistant: lazy(() => import('../assistant/AssistantPage')),
    invest: lazy(() => import('../money/InvestPage')),
    ledger: lazy(() => import('../money/LedgerPage')),
    webtoon: lazy(() => import('../webtoons/WebtoonPage')),
    game: lazy(() => import('../game/GamePage')),
    cost: lazy(() => import('../daily/CostPage')),
    community: lazy(() => import('../foundation/ComingLater')),
  } satisfies Record<PageId, ComponentType>,
  mini: MiniWindow,
};
