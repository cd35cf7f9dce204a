import { barsLayout, type BarDay } from './bars';
import { wholeText } from './numbers';

export interface BarsProps {
  /** Names the chart for assistive technology; each column then reads its own tooltip. */
  label: string;
  days: readonly BarDay[];
  largest: number;
  target?: number | null;
}

/** The seven-day chart of the diet and workout cards, drawn with plain elements. */
export function Bars({ label, days, largest, target = null }: BarsProps) {
  const layout = barsLayout(days, largest, target);
  return (
    <div className="bars" role="group" aria-label={label}>
      {layout.columns.map((column) => (
        <div key={column.date} className="bars__col" title={column.tooltip} role="img" aria-label={column.tooltip}>
          <div className="bars__track">
            {column.heightPct !== null ? (
              <div
                className={column.today ? 'bars__bar is-today' : 'bars__bar'}
                style={{ height: `${column.heightPct}%` }}
              />
            ) : null}
          </div>
          <div className="bars__day" aria-hidden="true">
            {column.weekday}
          </div>
        </div>
      ))}
      {layout.targetBottomPx !== null && target !== null ? (
        <div className="bars__line" style={{ bottom: layout.targetBottomPx }} title={`목표 ${wholeText(target)}`} />
      ) : null}
    </div>
  );
}
