import { cx } from '../foundation/classes';
import { LoadingLine } from '../foundation/frames';
import { Mascot } from '../foundation/Mascot';
import { bulletText, reportLook, TODAY_LABEL, waitingText, type DailyReport } from './report';

export interface ReportCardProps {
  report: DailyReport | null;
  /** True until the first read has answered: the card then says it is loading, not that nothing came. */
  pending: boolean;
  briefingTime: string | null;
}

export function ReportCard({ report, pending, briefingTime }: ReportCardProps) {
  const [lead, ...rest] = report?.lines ?? [];
  return (
    <section className={cx('card', 'report', report?.serious && 'is-serious')} aria-label={report?.label ?? TODAY_LABEL}>
      <Mascot look={reportLook(report)} size={150} className="report__mascot" />
      <div className="report__body" aria-live="polite">
        <p className="report__label">{report?.label ?? TODAY_LABEL}</p>
        {report ? (
          <>
            {lead !== undefined ? <p className="report__lead selectable">{lead}</p> : null}
            {rest.length > 0 ? (
              <ul className="report__list selectable">
                {rest.map((line, index) => (
                  <li key={index}>{bulletText(line)}</li>
                ))}
              </ul>
            ) : null}
            {report.notice !== null ? <p className="report__notice">{report.notice}</p> : null}
          </>
        ) : pending ? (
          <LoadingLine />
        ) : (
          <p className="report__lead">{waitingText(briefingTime)}</p>
        )}
      </div>
    </section>
  );
}
