import type { ComponentType } from 'react';

/** A page of the main layout as the sidebar shows it: its label and its line icon (a 24 × 24 path). */
export interface PageEntry<Id extends string = string> {
  id: Id;
  label: string;
  icon: string;
}

// What the shell draws for each page of the main layout and for the mini window. The composition root
// (`ui/app`) fills it in, so this folder never names a page area nor knows the list of pages: the
// pages, their order and the start page come from there, each page's module is imported there,
// lazily, and its default export is a component without props (it reads the session, the profile and
// the page selection through their hooks).
export interface ScreenRegistry<Id extends string = string> {
  /** The pages in the sidebar's order. */
  pages: readonly PageEntry<Id>[];
  /** Where every start of the main window opens; the current page is never stored. */
  startPage: Id;
  /** The component that draws each page. */
  components: Readonly<Record<Id, ComponentType>>;
  mini: ComponentType;
}
