// The price chart in words, for a screen reader: the bars first in view read as a sighted user reads
// them off the canvas (the span, the first and last close with the change, the highest high and the
// lowest low with their dates).

import { crosshairDate, type ChartData } from './chartData';
import { INTERVALS, visibleRange } from './indicators';
import { formatPercent, formatPrice } from './priceTexts';

export function priceChartSummary(name: string, data: ChartData, currency: string): string {
  const { from } = visibleRange(data.bars.length, data.interval);
  const bars = data.bars.slice(from);
  const first = bars[0];
  const last = bars.at(-1);
  if (!first || !last) return `${name} ${INTERVALS[data.interval].label} 차트: 데이터가 없어요`;
  const high = bars.reduce((top, bar) => (bar.high > top.high ? bar : top));
  const low = bars.reduce((bottom, bar) => (bar.low < bottom.low ? bar : bottom));
  const price = (value: number) => formatPrice(value, currency);
  const change = first.close === 0 ? '' : ` (${formatPercent(((last.close - first.close) / first.close) * 100)})`;
  return (
    `${name} ${INTERVALS[data.interval].label} ${bars.length}개, ${crosshairDate(first.date)}부터 ${crosshairDate(last.date)}까지. ` +
    `처음 종가 ${price(first.close)}, 마지막 종가 ${price(last.close)}${change}. ` +
    `최고 ${price(high.high)} (${crosshairDate(high.date)}), 최저 ${price(low.low)} (${crosshairDate(low.date)})`
  );
}
