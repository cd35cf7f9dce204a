// The chart widget of the chart card: candles and three moving averages in the main pane, the RSI with
// its 70 and 30 lines in a pane of 110 px below. Built from the series already computed, and given its
// colours from the design tokens as they are when it is built.

import {
  CandlestickSeries,
  ColorType,
  LineSeries,
  LineStyle,
  createChart,
  type IChartApi,
  type ISeriesApi,
  type MouseEventParams,
  type SeriesType,
  type Time,
} from 'lightweight-charts';
import { readToken } from '../foundation/tokens';
import { crosshairDate, dayKeyOfTime, type ChartData } from './chartData';
import { visibleRange } from './indicators';

export const RSI_PANE_HEIGHT = 110;

export interface ChartColors {
  rising: string;
  falling: string;
  third: string;
  text: string;
  axis: string;
  grid: string;
}

/** The chart's colours, read from the page's tokens now. */
export function chartColors(): ChartColors {
  return {
    rising: readToken('--color-danger'),
    falling: readToken('--color-primary'),
    third: readToken('--color-text-tertiary'),
    text: readToken('--color-text'),
    axis: readToken('--color-text-secondary'),
    grid: readToken('--color-divider'),
  };
}

/** The colour of each average, in period order. */
export function averageColors(colors: ChartColors): [string, string, string] {
  return [colors.rising, colors.falling, colors.third];
}

export interface PriceChartWidget {
  chart: IChartApi;
  /** Removes the widget and everything it listens to. */
  remove(): void;
}

/**
 * Builds the widget into `element` (which it fills and follows in size). `onHover` hears the place of
 * the bar under the crosshair, or null when the crosshair leaves the bars.
 */
export function buildPriceChart(
  element: HTMLElement,
  data: ChartData,
  currency: string,
  onHover: (place: number | null) => void,
  colors: ChartColors = chartColors(),
): PriceChartWidget {
  const chart = createChart(element, {
    autoSize: true,
    layout: {
      background: { type: ColorType.Solid, color: 'transparent' },
      textColor: colors.axis,
      fontFamily: 'Pretendard, sans-serif',
      attributionLogo: true,
      panes: { separatorColor: colors.grid },
    },
    grid: { vertLines: { color: colors.grid }, horzLines: { color: colors.grid } },
    rightPriceScale: { borderColor: colors.grid },
    timeScale: { borderColor: colors.grid },
    // The widget's own date form reads "20 10월 '26" in Korean; the crosshair shows the form used in Korea.
    localization: { locale: 'ko-KR', timeFormatter: crosshairDate },
  });

  // Prices on the scale read as on the rest of the page: grouped, whole won, dollars with cents.
  const dollars = currency === 'USD';
  const grouped = new Intl.NumberFormat('en-US', {
    minimumFractionDigits: dollars ? 2 : 0,
    maximumFractionDigits: dollars ? 2 : 0,
  });
  // The widget draws a series' current-value label over the scale's own labels; a tick label that
  // such a label would cover is left blank (its grid line stays), so no figure hides half under another.
  let candles: ISeriesApi<'Candlestick'> | null = null;
  const lastClose = data.bars.at(-1)?.close ?? null;
  const priceFormat = {
    type: 'custom',
    minMove: dollars ? 0.01 : 1,
    formatter: (price: number) => grouped.format(price),
    tickmarksFormatter: (prices: number[]) =>
      prices.map((price) => (covered(candles, price, [lastClose]) ? '' : grouped.format(price))),
  } as const;
  const time = (date: string) => date as Time;

  candles = chart.addSeries(CandlestickSeries, {
    upColor: colors.rising,
    downColor: colors.falling,
    borderUpColor: colors.rising,
    borderDownColor: colors.falling,
    wickUpColor: colors.rising,
    wickDownColor: colors.falling,
    priceFormat,
  });
  candles.setData(data.bars.map((bar) => ({ time: time(bar.date), open: bar.open, high: bar.high, low: bar.low, close: bar.close })));

  const lineColors = averageColors(colors);
  data.averages.forEach((average, index) => {
    const line = chart.addSeries(LineSeries, {
      color: lineColors[index],
      lineWidth: 2,
      priceLineVisible: false,
      lastValueVisible: false,
      crosshairMarkerVisible: false,
      priceFormat,
    });
    line.setData(pointsOf(data, average.values));
  });

  // The RSI's own value label and the 70 and 30 lines' labels sit on its scale too.
  const lastRsi = data.rsi.at(-1) ?? null;
  let rsi: ISeriesApi<'Line'> | null = null;
  rsi = chart.addSeries(
    LineSeries,
    {
      color: colors.text,
      lineWidth: 1,
      priceLineVisible: false,
      title: 'RSI',
      priceFormat: {
        type: 'custom',
        minMove: 0.01,
        formatter: (value: number) => value.toFixed(2),
        tickmarksFormatter: (values: number[]) =>
          values.map((value) => (covered(rsi, value, [lastRsi, 70, 30]) ? '' : value.toFixed(2))),
      },
    },
    1,
  );
  rsi.setData(pointsOf(data, data.rsi));
  for (const [price, color] of [
    [70, colors.rising],
    [30, colors.falling],
  ] as const) {
    rsi.createPriceLine({ price, color, lineWidth: 1, lineStyle: LineStyle.Dashed, axisLabelVisible: true, title: '' });
  }
  chart.panes()[1]?.setHeight(RSI_PANE_HEIGHT);

  chart.timeScale().setVisibleLogicalRange(visibleRange(data.bars.length, data.interval));

  const handleMove = (event: MouseEventParams<Time>) => {
    const key = dayKeyOfTime(event.time);
    onHover(key === null ? null : (data.placeOf.get(key) ?? null));
  };
  chart.subscribeCrosshairMove(handleMove);

  return {
    chart,
    remove() {
      chart.unsubscribeCrosshairMove(handleMove);
      chart.remove();
    },
  };
}

// How far, in pixels, a tick label's middle must be from a value label's middle to be read beside it:
// half a value label (with its padding) and half a tick label.
const LABEL_CLEARANCE = 18;

/** Whether a value label of the series, at one of `labels`, would cover the tick label at `price`. */
function covered(series: ISeriesApi<SeriesType> | null, price: number, labels: ReadonlyArray<number | null>): boolean {
  const tick = series?.priceToCoordinate(price) ?? null;
  if (series === null || tick === null) return false;
  return labels.some((label) => {
    const at = label === null ? null : series.priceToCoordinate(label);
    return at !== null && Math.abs(at - tick) < LABEL_CLEARANCE;
  });
}

/** A line's points: only the places where it has a value. */
function pointsOf(data: ChartData, values: ReadonlyArray<number | null>) {
  const points: Array<{ time: Time; value: number }> = [];
  values.forEach((value, place) => {
    if (value !== null) points.push({ time: data.bars[place]!.date as Time, value });
  });
  return points;
}
