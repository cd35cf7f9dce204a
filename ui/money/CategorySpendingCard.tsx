import { SectionCard } from '../foundation/frames';
import { moneyText } from '../foundation/money';
import type { CategorySpending } from './ledger';

export function CategorySpendingCard({ items }: { items: readonly CategorySpending[] }) {
  return (
    <SectionCard
      title="분류별 지출"
      className="ledger__card"
      empty={items.length === 0 ? '이 기간 지출 기록이 없어요' : undefined}
    >
      <ul className="ledger__lines">
        {items.map((item) => (
          <li key={item.category} className="ledger__line">
            <span>
              {item.category} <small className="ledger__count">{item.count}건</small>
            </span>
            <span className="ledger__amount">{moneyText(item.amount)}</span>
          </li>
        ))}
      </ul>
    </SectionCard>
  );
}
