import { memo, useMemo, useState } from 'react';
import { ChipTabs } from '../foundation/Chip';
import { cx } from '../foundation/classes';
import { deviceZone } from '../foundation/days';
import { changeClass } from '../foundation/money';
import { displayName, SIDE_LABELS, type Instrument, type Trade } from './portfolio';
import { formatPercent, formatPrice, formatQuantity, formatSignedPrice } from './priceTexts';
import { useRowsInView } from './useRowsInView';
import {
  REVIEW_MONTHS,
  monthChipLabel,
  reviewCountsLine,
  reviewMonth,
  shortDate,
  tradeMonths,
  type ReviewItem,
} from './review';

export interface ReviewCardProps {
  trades: readonly Trade[];
  instruments: ReadonlyMap<string, Instrument>;
  prices: ReadonlyMap<string, number>;
}

/** "매매 돌아보기": one month's buys and sells, with what each made. Absent without buys or sells. */
export const ReviewCard = memo(function ReviewCard({ trades, instruments, prices }: ReviewCardProps) {
  const [chosen, setChosen] = useState<string | null>(null);
  const months = useMemo(() => tradeMonths(trades), [trades]);
  const shownMonth = chosen !== null && months.includes(chosen) ? chosen : months[0];
  const review = useMemo(
    () => (shownMonth === undefined ? null : reviewMonth(trades, shownMonth, prices)),
    [trades, shownMonth, prices],
  );
  if (shownMonth === undefined || review === null) return null;

  const zone = deviceZone();
  const chips = months.slice(0, REVIEW_MONTHS).map((month) => ({ id: month, label: monthChipLabel(month, shownMonth) }));
  return (
    <section className="card invest__card review" aria-labelledby="review-title">
      <div className="review__head">
        <div>
          <h2 className="interest__title" id="review-title">
            매매 돌아보기
          </h2>
          <p className="review__counts">{reviewCountsLine(review)}</p>
        </div>
        <ChipTabs tabs={chips} selected={shownMonth} onSelect={setChosen} label="돌아볼 달" className="review__months" />
      </div>
      {review.trades.length === 0 ? (
        <p className="interest__empty">이 달에는 돌아볼 매매가 없어요</p>
      ) : (
        // Keyed by month: another month's list starts from its top again.
        <ReviewList key={shownMonth} items={review.trades} instruments={instruments} zone={zone} />
      )}
      <p className="review__note">
        판 건 그때 평단 대비 실현 손익, 산 건 산 뒤 지금까지 가격 변화예요(이미 팔았으면 내 손익과 달라요). 채팅에
        "이번 달 매매 어땠어?"라고 물으면 느긋이가 이유별로 묶어 봐 줘요
      </p>
    </section>
  );
});

interface ReviewListProps {
  items: readonly ReviewItem[];
  instruments: ReadonlyMap<string, Instrument>;
  zone: string;
}

function ReviewList({ items, instruments, zone }: ReviewListProps) {
  const { shown, marker, more } = useRowsInView(items.length);
  return (
    <ul className="review__list">
      {items.slice(0, shown).map((item) => (
        <ReviewLine key={item.tradeId} item={item} instrument={instruments.get(item.instrumentId)} zone={zone} />
      ))}
      {more ? <li ref={marker} className="invest__more" aria-hidden="true" /> : null}
    </ul>
  );
}

interface ReviewLineProps {
  item: ReviewItem;
  instrument: Instrument | undefined;
  /** The device's zone, read once for the whole list. */
  zone: string;
}

function ReviewLine({ item, instrument, zone }: ReviewLineProps) {
  const currency = instrument?.currency ?? 'KRW';
  return (
    <li className="review__item">
      <span className="review__date">{shortDate(item.tradedAt, zone)}</span>
      <span className="review__what">
        <span>
          {instrument ? displayName(instrument) : '?'} {SIDE_LABELS[item.side]} {formatQuantity(item.quantity)} @{' '}
          {formatPrice(item.price, currency)}
        </span>
        {item.reason === null ? (
          <small className="review__reason is-missing">이유 안 적음</small>
        ) : (
          <small className="review__reason selectable">{item.reason}</small>
        )}
      </span>
      <span className="review__result">
        <span className={cx('review__pct', changeClass(item.resultPct))}>
          {item.resultPct === null ? '—' : `${item.side === 'sell' ? '실현' : '산 뒤'} ${formatPercent(item.resultPct)}`}
        </span>
        {item.side === 'sell' && item.realizedPnl !== null ? (
          <small className="review__pnl">{formatSignedPrice(item.realizedPnl, currency)}</small>
        ) : null}
      </span>
    </li>
  );
}
