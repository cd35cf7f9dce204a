import { memo, useEffect, useMemo, useRef, useState } from 'react';
import { ChipTabs } from '../foundation/Chip';
import { Tag } from '../foundation/Tag';
import { ChartLegend } from './ChartLegend';
import { chartDataOf, type ChartData } from './chartData';
import { createHoverStore, type HoverStore } from './hoverStore';
import { INTERVALS, INTERVAL_ORDER, type Candle, type Interval } from './indicators';
import { IndicatorTiles } from './IndicatorTiles';
import { loadCandlesWithBackfill, type BackfillCalls } from './marketData';
import { displayName, type Instrument } from './portfolio';
import { priceChartSummary } from './chartSummary';
import { buildPriceChart } from './priceChart';
import { formatPrice } from './priceTexts';

export interface ChartCardProps {
  instrument: Instrument;
  /** The current price, when the quotes have it. */
  price: number | null;
  /** The service's market data is made up. */
  sample: boolean;
  calls: BackfillCalls;
}

const INTERVAL_TABS = INTERVAL_ORDER.map((id) => ({ id, label: INTERVALS[id].label }));

/**
 * The first card of a holding's panel: the price history with averages and RSI, the legend, the
 * interval chips and the indicator tiles. The candles are read once per opened panel (with the one
 * sync that fills an empty history); every series is computed once per bar list and interval.
 */
export const ChartCard = memo(function ChartCard({ instrument, price, sample, calls }: ChartCardProps) {
  const [interval, chooseInterval] = useState<Interval>('day');
  const candles = useCandles(instrument.id, calls);
  const data = useMemo(() => (candles === null ? null : chartDataOf(candles, interval)), [candles, interval]);
  // A new bar list starts with nothing hovered.
  const hover = useMemo(() => (data === null ? null : createHoverStore()), [data]);

  return (
    <section className="card invest__card chart-card" aria-label={`${displayName(instrument)} 차트`}>
      <div className="chart-card__head">
        <div>
          <h2 className="interest__title">{displayName(instrument)}</h2>
          <p className="chart-card__sub">
            {instrument.symbol}
            {price === null ? '' : ` · 현재 ${formatPrice(price, instrument.currency)}`}
            {sample ? <Tag tone="danger" className="chart-card__sample">샘플 데이터</Tag> : null}
          </p>
        </div>
        <ChipTabs tabs={INTERVAL_TABS} selected={interval} onSelect={chooseInterval} label="봉 간격" />
      </div>
      {data === null || hover === null ? (
        <p className="chart-card__status" role="status">
          차트 불러오는 중…
        </p>
      ) : data.bars.length < 2 ? (
        <p className="chart-card__status">아직 차트 데이터가 없어요</p>
      ) : (
        <>
          <ChartLegend data={data} currency={instrument.currency} hover={hover} />
          <PriceChart name={displayName(instrument)} data={data} currency={instrument.currency} hover={hover} />
        </>
      )}
      {data?.snapshot ? <IndicatorTiles snapshot={data.snapshot} currency={instrument.currency} /> : null}
      <p className="chart-card__note">RSI 70 이상 과열·30 이하 침체 구간. 지표 상태일 뿐 사라·팔라는 뜻이 아니에요</p>
    </section>
  );
});

/** The instrument's candles, or null until the load (and a back-fill, if one was needed) ends. */
function useCandles(instrumentId: string, calls: BackfillCalls): Candle[] | null {
  const [loaded, setLoaded] = useState<{ id: string; candles: Candle[] } | null>(null);
  useEffect(() => {
    let live = true;
    void loadCandlesWithBackfill(instrumentId, calls).then((candles) => {
      if (live) setLoaded({ id: instrumentId, candles });
    });
    return () => {
      live = false;
    };
  }, [instrumentId, calls]);
  return loaded !== null && loaded.id === instrumentId ? loaded.candles : null;
}

interface PriceChartProps {
  name: string;
  data: ChartData;
  currency: string;
  hover: HoverStore;
}

/**
 * The widget's place. It is built when the bars first show and built anew (the old one removed) when
 * the bars, the interval or with them the bars in view change; it is removed when the card goes away.
 */
function PriceChart({ name, data, currency, hover }: PriceChartProps) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const widget = buildPriceChart(element, data, currency, hover.set);
    return () => widget.remove();
  }, [data, currency, hover]);
  // The canvas says nothing to a screen reader; the figures it shows are read from the summary.
  const summary = useMemo(() => priceChartSummary(name, data, currency), [name, data, currency]);
  // The widget's own attribution link sits inside its box, so the box cannot be one image; the summary
  // is a line of its own that only a screen reader reads.
  return (
    <>
      <p className="visually-hidden">{summary}</p>
      <div ref={box} className="chart-card__chart" data-bars={data.bars.length} />
    </>
  );
}
