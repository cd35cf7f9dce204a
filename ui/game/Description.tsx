import { memo, useMemo } from 'react';
import { sourceLine, type SourceStamp } from './gameTexts';
import { descriptionLines } from './markup';

/** A description with the game's markup: paragraphs with the emphasised words in bold; selectable. */
export const Description = memo(function Description({ markup }: { markup: string }) {
  const lines = useMemo(() => descriptionLines(markup), [markup]);
  if (lines.length === 0) return null;
  return (
    <div className="game__desc selectable">
      {lines.map((line, index) =>
        line.length === 0 ?
          <div key={index} className="game__gap" />
        : <p key={index}>
            {line.map((run, at) => (run.strong ? <strong key={at}>{run.text}</strong> : <span key={at}>{run.text}</span>))}
          </p>,
      )}
    </div>
  );
});

/** Where the data of a tab came from and when, at the tab's foot. */
export function SourceLine({ stamp }: { stamp: SourceStamp | null }) {
  if (stamp === null) return null;
  return <p className="game__source">{sourceLine(stamp)}</p>;
}
