import type { ReactNode } from 'react';
import { Mascot } from './Mascot';

// The two-column frame of the sign-in and consent screens: the mascot on the weak primary colour on
// the left, the screen's own column on the right.
export function ArtFrame({ artSize, children }: { artSize: number; children: ReactNode }) {
  return (
    <div className="art-frame">
      <div className="art-frame__art">
        <Mascot name="master" size={artSize} />
      </div>
      <div className="art-frame__main">
        <div className="art-frame__column">{children}</div>
      </div>
    </div>
  );
}
