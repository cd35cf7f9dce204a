import { Component, type ReactNode } from 'react';
import { ErrorLine } from './Field';
import { errorSentence } from './serviceErrors';

interface State {
  error: unknown;
}

// Keeps a page that fails to load or draw (a chunk the network dropped, a programming error) from
// taking the sidebar down with it. Give it a key per page so switching pages starts afresh.
export class PageBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error ?? new Error() };
  }

  override render() {
    if (this.state.error === null) return this.props.children;
    return (
      <div className="page">
        <ErrorLine>{errorSentence('화면을 불러오지 못했어요', this.state.error)}</ErrorLine>
      </div>
    );
  }
}
