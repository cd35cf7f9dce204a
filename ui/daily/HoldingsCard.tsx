import { cx } from '../foundation/classes';
import { SectionCard } from '../foundation/frames';
import { Tag } from '../foundation/Tag';
import type { Holdings } from './dashboard';
import { holdingsCardOf, NO_HOLDINGS } from './moneyCards';

/** The four largest holdings with today's move, the total return and the value in won. */
export function HoldingsCard({ holdings }: { holdings: Holdings | null }) {
  const card = holdingsCardOf(holdings);
  return (
    <SectionCard
      title={
        <>
          보유 종목
          {/* The service made these prices up; the card must not pass them off as the market's. */}
          {card.sample ? (
            <>
              {' '}
              <Tag tone="danger">샘플 데이터</Tag>
            </>
          ) : null}
        </>
      }
      meta={card.meta?.text}
      metaClassName={card.meta?.className || undefined}
      empty={card.rows.length === 0 ? NO_HOLDINGS : undefined}
    >
      <ul className="dash-holdings">
        {card.rows.map((row) => (
          <li key={row.key}>
            <span>{row.name}</span>
            <span className={cx('dash-holdings__value', row.className)}>{row.today}</span>
          </li>
        ))}
      </ul>
      {card.sum !== null ? <p className="interest__sum">{card.sum}</p> : null}
    </SectionCard>
  );
}
