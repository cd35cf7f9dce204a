import { SectionCard } from '../foundation/frames';
import { Bars } from './Bars';
import { DIET_EMPTY, dietCardOf, type DietDay } from './diet';

export function DietCard({ days, target }: { days: readonly DietDay[]; target: number | null }) {
  const card = dietCardOf(days, target);
  return (
    <SectionCard title="식단 7일" meta={card.meta} empty={card.chart === null ? DIET_EMPTY : undefined}>
      {card.chart ? (
        <>
          <Bars label="식단 7일 칼로리" days={card.chart.days} largest={card.chart.largest} target={card.chart.target} />
          <p className="interest__sum">{card.chart.sum}</p>
        </>
      ) : null}
    </SectionCard>
  );
}
