import type { ComponentType } from 'react';
import type { PageId } from './pages';

// What the shell draws for each page of the main layout and for the mini window. The composition root
// (`ui/app`) fills it in, so this folder never names a page area: each page's module is imported there,
// lazily, and its default export is a component without props (it reads the session, the profile and
// the page selection through their hooks).
export interface ScreenRegistry {
  pages: Readonly<Record<PageId, ComponentType>>;
  mini: ComponentType;
}
