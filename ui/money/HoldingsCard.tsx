import { memo } from 'react';
import { cx } from '../foundation/classes';
import { changeClass, moneyText } from '../foundation/money';
import { Tag } from '../foundation/Tag';
import { displayName, unitWord, type HoldingRow } from './portfolio';
import { formatPercent, formatPrice, formatQuantity } from './priceTexts';

export interface HoldingsCardProps {
  rows: readonly HoldingRow[];
  selected: string | null;
  /** Recent news per instrument; instruments without news are absent. */
  newsCounts: ReadonlyMap<string, number>;
  noKey: boolean;
  onSelect: (instrumentId: string) => void;
}

const DASH = '—';
const KEY_PLACE = '키는 ~/.local/share/neugeut/api-keys 파일에 twelve_data=키 한 줄로 넣고 앱을 다시 켜 주세요';

/** The holdings table: one row per instrument held, the selected one marked. */
export const HoldingsCard = memo(function HoldingsCard({ rows, selected, newsCounts, noKey, onSelect }: HoldingsCardProps) {
  return (
    <section className="card invest__card holdings" aria-label="보유 종목">
      <table className="holdings__table">
        <thead>
          <tr>
            <th scope="col">종목</th>
            <th scope="col">평가금액</th>
            <th scope="col">수익률</th>
            <th scope="col">오늘</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => (
            <HoldingLine
              key={row.instrument.id}
              row={row}
              isSelected={row.instrument.id === selected}
              news={newsCounts.get(row.instrument.id) ?? 0}
              onSelect={onSelect}
            />
          ))}
        </tbody>
      </table>
      {noKey ? (
        <>
          <p className="holdings__note">미국 주식 현재가는 Twelve Data 키를 넣으면 보여요</p>
          {/* Until there is a place in the screens for it, the key goes where the local service reads it. */}
          <p className="holdings__note">{KEY_PLACE}</p>
        </>
      ) : null}
    </section>
  );
});

interface HoldingLineProps {
  row: HoldingRow;
  isSelected: boolean;
  news: number;
  onSelect: (instrumentId: string) => void;
}

function HoldingLine({ row, isSelected, news, onSelect }: HoldingLineProps) {
  const { instrument } = row;
  const select = () => onSelect(instrument.id);
  return (
    // The whole row answers a press; its name is the button the keyboard reaches.
    <tr className={cx('holdings__row', isSelected && 'is-selected')} onClick={select}>
      <td className="holdings__name">
        <button
          type="button"
          className="holdings__pick"
          aria-pressed={isSelected}
          onClick={(event) => {
            event.stopPropagation();
            select();
          }}
        >
          {displayName(instrument)}
        </button>
        {news > 0 ? <Tag className="holdings__news">소식 {news}</Tag> : null}
        {/* A narrow column wraps the line between its parts, never inside one. */}
        <small className="holdings__detail">
          <span>{instrument.symbol}</span>
          {' · '}
          <span>
            {formatQuantity(row.quantity)}
            {unitWord(instrument.kind)}
          </span>
          {' · '}
          <span>평단 {formatPrice(row.avgPrice, instrument.currency)}</span>
        </small>
      </td>
      <td className="holdings__figure">{row.marketValueKrw === null ? DASH : moneyText(row.marketValueKrw)}</td>
      <td className={cx('holdings__figure', changeClass(row.returnPct))}>
        {row.returnPct === null ? DASH : formatPercent(row.returnPct)}
      </td>
      <td className={cx('holdings__figure', changeClass(row.todayPct))}>
        {row.todayPct === null ? DASH : formatPercent(row.todayPct)}
      </td>
    </tr>
  );
}
