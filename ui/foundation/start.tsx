import 'virtual:pretendard.css';
import './global.css';
import './controls.css';
import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { writeTokens } from './tokens';

/**
 * Starts a set of screens: the tokens go onto the root element first, so not even the first frame is
 * drawn without them, then the screen is mounted into #root.
 */
export function startScreens(screen: ReactNode): void {
  writeTokens(document.documentElement);
  const container = document.getElementById('root');
  if (!container) throw new Error('화면을 놓을 #root 요소가 없어요');
  createRoot(container).render(<StrictMode>{screen}</StrictMode>);
}
