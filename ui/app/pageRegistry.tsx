import { lazy, Suspense, type ComponentType } from 'react';
import type { ScreenRegistry } from '../foundation/screenRegistry';
import { PAGES, START_PAGE, type PageId } from './pages';

// Which component draws each page of the main layout, and the mini window's screen.
//
// Each page lives in its own area and is imported lazily, so its code (and the chart library) stays
// out of the first download; it arrives while the main window sits idle after its start (warmup.ts), or
// when the page is first opened if that comes first. A new page is its entry in `pages.ts` and its one
// line here,
//
//   ledger: page(() => import('../money/LedgerPage')),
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

// A page whose code can also be fetched ahead of its first visit. Once fetched, the page draws at once;
// before that it waits for its code like any lazy component.
function page(load: () => Promise<{ default: ComponentType }>): { Page: ComponentType; preload: () => Promise<void> } {
  let loaded: ComponentType | undefined;
  let pending: Promise<void> | undefined;
  const preload = () =>
    (pending ??= load().then((module) => {
      loaded = module.default;
    }));
  const Waiting = lazy(async () => {
    await preload();
    return { default: loaded! };
  });
  function Page() {
    const Loaded = loaded;
    return Loaded ? <Loaded /> : <Waiting />;
  }
  return { Page, preload };
}

const PAGE_CODE = {
  dashboard: page(() => import('../daily/DashboardPage')),
  assistant: page(() => import('../assistant/AssistantPage')),
  invest: page(() => import('../money/InvestPage')),
  ledger: page(() => import('../money/LedgerPage')),
  webtoon: page(() => import('../webtoons/WebtoonPage')),
  game: page(() => import('../game/GamePage')),
  cost: page(() => import('../daily/CostPage')),
  community: page(() => import('../foundation/ComingLater')),
} satisfies Record<PageId, { Page: ComponentType; preload: () => Promise<void> }>;

/** Fetches every page's code, in the sidebar's order, one page per call of the returned steps. */
export const PAGE_PRELOADS: ReadonlyArray<() => Promise<void>> = PAGES.map(({ id }) => PAGE_CODE[id].preload);

export const SCREENS: ScreenRegistry<PageId> = {
  pages: PAGES,
  startPage: START_PAGE,
  components: Object.fromEntries(PAGES.map(({ id }) => [id, PAGE_CODE[id].Page])) as Record<PageId, ComponentType>,
  mini: MiniWindow,
};
