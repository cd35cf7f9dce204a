import type { PageEntry } from '../foundation/screenRegistry';

// The pages of the main layout, in the sidebar's order, with their labels and line icons (24 × 24 grid).

export type PageId = 'dashboard' | 'assistant' | 'invest' | 'ledger' | 'webtoon' | 'game' | 'cost' | 'community';

export const PAGES: readonly PageEntry<PageId>[] = [
  { id: 'dashboard', label: '대시보드', icon: 'M4 4h7v7H4zM13 4h7v4h-7zM13 10h7v10h-7zM4 13h7v7H4z' },
  { id: 'assistant', label: '비서', icon: 'M4 5h16v10H9l-5 4V5z' },
  { id: 'invest', label: '투자', icon: 'M3 17l6-6 4 4 8-8M15 7h6v6' },
  { id: 'ledger', label: '가계부', icon: 'M5 4h14v16H5zM9 8h6M9 12h6M9 16h3' },
  { id: 'webtoon', label: '웹툰', icon: 'M4 5h7v14H4zM13 5h7v14h-7zM4 12h7M13 9h7M13 14h7' },
  {
    id: 'game',
    label: '게임',
    icon: 'M6 9h12a3 3 0 0 1 3 3v2a3 3 0 0 1-5.2 2H8.2A3 3 0 0 1 3 14v-2a3 3 0 0 1 3-3zM8 11v3M6.5 12.5h3M16 12h.01M18 13.5h.01',
  },
  {
    id: 'cost',
    label: 'AI 비용',
    icon: 'M12 3v18M16.5 7.5c0-1.7-2-3-4.5-3s-4.5 1.3-4.5 3 2 2.6 4.5 3 4.5 1.3 4.5 3-2 3-4.5 3-4.5-1.3-4.5-3',
  },
  {
    id: 'community',
    label: '커뮤니티',
    icon: 'M8 11a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM16 11a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM3 19c0-2.8 2.2-5 5-5s5 2.2 5 5M13 16c.8-1.2 2-2 3.5-2 2.5 0 4.5 2 4.5 5',
  },
];

// Every start of the main window opens here; the current page is never stored.
export const START_PAGE: PageId = 'dashboard';
