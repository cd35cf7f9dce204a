import type { ComponentType } from 'react';
import { PageFrame } from './frames';
import type { PageEntry } from './screenRegistry';

// A page that has not been built yet: its frame and title, nothing more.
export function placeholderPage(page: PageEntry): ComponentType {
  const title = page.label;
  function Placeholder() {
    return <PageFrame title={title} />;
  }
  Placeholder.displayName = `Placeholder(${page.id})`;
  return Placeholder;
}
