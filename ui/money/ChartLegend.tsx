import { useSyncExternalStore } from 'react';
import { legendDate, type ChartData } from './chartData';
import type { HoverStore } from './hoverStore';
import { formatPrice } from './priceTexts';

export interface ChartLegendProps {
  data: ChartData;
  currency: string;
  hover: HoverStore;
}

/** The figures of the bar under the crosshair, or of the last bar while none is. */
export function ChartLegend({ data, currency, hover }: ChartLegendProps) {
  const hovered = useSyncExternalStore(hover.subscribe, hover.get);
  const place = hovered ?? data.bars.length - 1;
  const bar = data.bars[place];
  if (!bar) return null;
  const price = (value: number | null | undefined) =>
    value === null || value === undefined ? '-' : formatPrice(value, currency);
  const rsi = data.rsi[place];
  return (
    <div className="chart-legend" aria-live="off">
      <span className="chart-legend__date">{hovered === null ? '최근' : legendDate(bar.date)}</span>
      <span className="chart-legend__item">
        <span className="chart-legend__candle" aria-hidden="true" />
        {/* Four figures do not fit one line of a narrow card: the line breaks between them, never inside one. */}
        <span className="chart-legend__prices">
          {hovered === null ? (
            <span className="chart-legend__part">종가 {price(bar.close)}</span>
          ) : (
            <>
              <span className="chart-legend__part">시가 {price(bar.open)}</span>
              {' · '}
              <span className="chart-legend__part">고가 {price(bar.high)}</span>
              {' · '}
              <span className="chart-legend__part">저가 {price(bar.low)}</span>
              {' · '}
              <span className="chart-legend__part">종가 {price(bar.close)}</span>
            </>
          )}
        </span>
      </span>
      {data.averages.map((average, index) => (
        <span key={average.period} className="chart-legend__item">
          <span className={`chart-legend__line chart-legend__line--${index + 1}`} aria-hidden="true" />
          {average.label} {price(average.values[place])}
        </span>
      ))}
      <span className="chart-legend__item">
        <span className="chart-legend__line chart-legend__line--rsi" aria-hidden="true" />
        RSI {rsi === null || rsi === undefined ? '-' : rsi.toFixed(1)} (아래 칸, 점선 70·30)
      </span>
    </div>
  );
}
