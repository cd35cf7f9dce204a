import { createContext, Suspense, useCallback, useContext, useState, type ComponentType } from 'react';
import { PageBoundary } from './PageBoundary';
import type { ScreenRegistry } from './screenRegistry';
import { Sidebar } from './Sidebar';
import { UpdateBanner, UpdateButton, useUpdateController } from './UpdateBanner';

const PageSelectionContext = createContext<((page: string) => void) | null>(null);

/**
 * Lets a page send the user to another page (a dashboard card to the ledger, for example), by the id
 * `ui/app` gives it. An id that names no page throws: areas cannot see the list of pages, so the
 * mistake shows at once instead of as an empty content column.
 */
export function useSelectPage(): (page: string) => void {
  const select = useContext(PageSelectionContext);
  if (select === null) throw new Error('MainLayout 안에서만 쓸 수 있어요');
  return select;
}

// The sidebar on the left and the content column on the right: the update banner's place at the top,
// kept in view while the column scrolls, and under it the current page. Only the current page
// exists, so leaving a page discards its state. The current page is never stored: every start opens
// the start page. The layout owns the update controller, so the mini window never checks for updates.
export function MainLayout<Id extends string>({ screens }: { screens: ScreenRegistry<Id> }) {
  const { pages, components } = screens;
  const [page, setPage] = useState<Id>(screens.startPage);
  const Page: ComponentType = components[page];
  const select = useCallback(
    (id: string) => {
      const entry = pages.find((candidate) => candidate.id === id);
      if (!entry) throw new Error(`없는 페이지예요: ${id}`);
      setPage(entry.id);
    },
    [pages],
  );
  const [updates, updateState] = useUpdateController();

  return (
    <PageSelectionContext.Provider value={select}>
      <div className="main-layout">
        <Sidebar
          pages={pages}
          current={page}
          onSelect={setPage}
          versionAccessory={<UpdateButton controller={updates} state={updateState} />}
        />
        {/* A stop of its own in the Tab order, so the arrow and page keys scroll a page that has nothing
            else to focus (the cost lists, the dashboard) in every web view. */}
        <main className="main-layout__content" tabIndex={0} aria-label={pages.find((entry) => entry.id === page)?.label}>
          <div className="main-layout__banner">
            <UpdateBanner controller={updates} state={updateState} />
          </div>
          <PageBoundary key={page}>
            <Suspense fallback={null}>
              <Page />
            </Suspense>
          </PageBoundary>
        </main>
      </div>
    </PageSelectionContext.Provider>
  );
}
