import { createContext, Suspense, useContext, useState, type ComponentType } from 'react';
import { PageBoundary } from './PageBoundary';
import { START_PAGE, type PageId } from './pages';
import { Sidebar } from './Sidebar';
import { UpdateBanner, UpdateButton, useUpdateController } from './UpdateBanner';

const PageSelectionContext = createContext<((page: PageId) => void) | null>(null);

// Lets a page send the user to another page (a dashboard card to the ledger, for example).
export function useSelectPage(): (page: PageId) => void {
  const select = useContext(PageSelectionContext);
  if (select === null) throw new Error('MainLayout 안에서만 쓸 수 있어요');
  return select;
}

// The sidebar on the left and the content column on the right: the update banner's place at the top,
// kept in view while the column scrolls, and under it the current page. Only the current page
// exists, so leaving a page discards its state. The current page is never stored: every start opens
// the dashboard. The layout owns the update controller, so the mini window never checks for updates.
export function MainLayout({ pages }: { pages: Readonly<Record<PageId, ComponentType>> }) {
  const [page, setPage] = useState<PageId>(START_PAGE);
  const Page = pages[page];
  const [updates, updateState] = useUpdateController();

  return (
    <PageSelectionContext.Provider value={setPage}>
      <div className="main-layout">
        <Sidebar
          current={page}
          onSelect={setPage}
          versionAccessory={<UpdateButton controller={updates} state={updateState} />}
        />
        <main className="main-layout__content">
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
