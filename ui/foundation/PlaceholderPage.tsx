import type { ComponentType } from 'react';
import { PageFrame } from './frames';
import { pageLabel, type PageId } from './pages';

// A page that has not been built yet: its frame and title, nothing more.
export function placeholderPage(id: PageId): ComponentType {
  const title = pageLabel(id);
  function Placeholder() {
    return <PageFrame title={title} />;
  }
  Placeholder.displayName = `Placeholder(${id})`;
  return Placeholder;
}
