import { Stat } from '../foundation/frames';
import { changeClass, moneyText } from '../foundation/money';
import type { PortfolioValuation } from './portfolio';
import { formatPercent, formatRate, formatSignedWon } from './priceTexts';

const DASH = '—';

/** The three figures over the holdings: value in won, profit or loss, and the dollar rate used. */
export function InvestStats({ valuation }: { valuation: PortfolioValuation }) {
  const { totalValueKrw, totalPnlKrw, totalReturnPct, partial, fxRate } = valuation;
  return (
    <div className="invest__stats">
      <Stat
        label={`평가금액 (원화)${partial ? ' · 일부 가격 모름' : ''}`}
        value={totalValueKrw === null ? DASH : moneyText(totalValueKrw)}
      />
      <Stat
        label="평가손익"
        value={totalPnlKrw === null ? DASH : formatSignedWon(totalPnlKrw)}
        valueClassName={changeClass(totalPnlKrw)}
        small={totalReturnPct === null ? null : formatPercent(totalReturnPct)}
      />
      <Stat label="환율 (ECB 기준)" value={fxRate === null ? DASH : `1달러 = ${formatRate(fxRate)}원`} />
    </div>
  );
}
