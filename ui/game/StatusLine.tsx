import { cx } from '../foundation/classes';
import type { StatusLine as StatusLineModel } from './gameTexts';

/** The one line about the running game; nothing at all while there is none to show. */
export function StatusLine({ line }: { line: StatusLineModel | null }) {
  if (line === null) return null;
  return (
    <p
      className={cx('game__live', line.tone === 'on' && 'is-on', line.tone === 'warn' && 'is-warn')}
      title={line.title ?? undefined}
      role="status"
    >
      {line.text}
      {line.small !== null ? <small>{line.small}</small> : null}
    </p>
  );
}
