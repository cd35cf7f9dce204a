import { SectionCard } from '../foundation/frames';
import { Bars } from './Bars';
import { WORKOUT_EMPTY, workoutCardOf, type WorkoutWeek } from './workout';

export function WorkoutCard({ week }: { week: WorkoutWeek }) {
  const card = workoutCardOf(week);
  return (
    <SectionCard title="운동 7일" meta={card.meta} empty={card.chart === null ? WORKOUT_EMPTY : undefined}>
      {card.chart ? (
        <>
          <Bars label="운동 7일 볼륨" days={card.chart.days} largest={card.chart.largest} />
          <p className="interest__sum">{card.chart.sum}</p>
        </>
      ) : null}
    </SectionCard>
  );
}
