import { Card } from '../foundation/frames';
import type { DayCost } from './cost';
import { axisText, barPct, chartScale, chartSummary, dayTooltip } from './costTexts';

/** The last thirty days, one column each: application cost at the bottom, evaluations stacked on top. */
export function CostChart({ days }: { days: readonly DayCost[] }) {
  const scale = chartScale(days);
  return (
    <Card className="cost__chart-card">
      <h2 className="interest__title">최근 30일</h2>
      <div className="cost__chart" role="img" aria-label={chartSummary(days)}>
        {days.map((day) => (
          <div key={day.date} className="cost__day" title={dayTooltip(day)}>
            <div className="cost__bar" style={{ height: `${barPct(day.app, scale)}%` }} />
            <div className="cost__bar cost__bar--eval" style={{ height: `${barPct(day.eval, scale)}%` }} />
          </div>
        ))}
      </div>
      <div className="cost__legend">
        <span>
          <span className="cost__dot" /> 앱·아침 리포트
        </span>
        <span>
          <span className="cost__dot cost__dot--eval" /> 개발용 평가
        </span>
        <span className="cost__axis">{axisText(days, scale)}</span>
      </div>
    </Card>
  );
}
