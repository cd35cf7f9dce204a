import { Component, type ReactNode } from 'react';

interface State {
  message: string | null;
}

/** Shows why a picture could not be drawn instead of taking the whole gallery down. */
export class PictureBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { message: null };

  static getDerivedStateFromError(error: unknown): State {
    return { message: error instanceof Error ? error.message : String(error) };
  }

  override render() {
    if (this.state.message !== null) {
      return <p className="field__error gallery__missing">{this.state.message}</p>;
    }
    return this.props.children;
  }
}
