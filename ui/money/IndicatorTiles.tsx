import { cx } from '../foundation/classes';
import { changeClass } from '../foundation/money';
import { INTERVALS, TREND_TEXTS, ZONE_TEXTS, maLabel, type IndicatorSnapshot } from './indicators';
import { formatPercent, formatPrice } from './priceTexts';

const TOO_SHORT = '기간 부족';

/** The last bar summed up: trend, RSI and zone, each average, and the change against the bar before. */
export function IndicatorTiles({ snapshot, currency }: { snapshot: IndicatorSnapshot; currency: string }) {
  const { interval, rsi, rsiZone, changePct } = snapshot;
  return (
    <dl className="indicator-tiles">
      <Tile label="추세" value={TREND_TEXTS[snapshot.trend]} />
      <Tile
        label="RSI(14)"
        value={rsi === null || rsiZone === null ? TOO_SHORT : `${rsi.toFixed(1)} · ${ZONE_TEXTS[rsiZone]}`}
      />
      {snapshot.ma.map((average) => (
        <Tile
          key={average.period}
          label={maLabel(average.period, interval)}
          value={average.value === null ? TOO_SHORT : formatPrice(average.value, currency)}
        />
      ))}
      {changePct === null ? null : (
        <Tile
          label={`직전 ${INTERVALS[interval].label.charAt(0)} 대비`}
          value={formatPercent(changePct)}
          valueClassName={changeClass(changePct)}
        />
      )}
    </dl>
  );
}

function Tile({ label, value, valueClassName }: { label: string; value: string; valueClassName?: string }) {
  return (
    <div className="indicator-tiles__tile">
      <dt className="indicator-tiles__label">{label}</dt>
      <dd className={cx('indicator-tiles__value', valueClassName)}>{value}</dd>
    </div>
  );
}
