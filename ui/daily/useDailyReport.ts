import { useEffect, useState } from 'react';
import { todayKey, type DayKey } from '../foundation/days';
import { useServiceReturn } from '../foundation/serviceStatus';
import { dailyReportOf, type BriefingRow, type DailyReport } from './report';

export type LoadDailyReport = (today: DayKey) => Promise<BriefingRow | null>;

export interface ReportState {
  report: DailyReport | null;
  /** True until the first read has answered. */
  pending: boolean;
}

/**
 * The daily report, read when the dashboard opens and again each time the window gains the focus, so
 * a report sent while the window was in the background shows when the user comes back. Reads are not
 * cancelled; only the newest one's answer is kept, and it replaces whatever was shown, a failure
 * included (which then reads as no report yet).
 */
export function useDailyReport(load: LoadDailyReport): ReportState {
  const [state, setState] = useState<ReportState>({ report: null, pending: true });
  // The host's service back after an outage: read again, as when the window gains the focus.
  const [returns, setReturns] = useState(0);
  useServiceReturn(() => setReturns((count) => count + 1));

  useEffect(() => {
    let latest = 0;
    const read = () => {
      const ticket = ++latest;
      // Today is taken at every read, so a window left open overnight labels the new report right.
      const today = todayKey();
      const keep = (report: DailyReport | null) => {
        if (ticket === latest) setState({ report, pending: false });
      };
      load(today).then(
        (row) => keep(row === null ? null : dailyReportOf(row, today)),
        () => keep(null),
      );
    };
    read();
    window.addEventListener('focus', read);
    return () => {
      window.removeEventListener('focus', read);
      // Answers arriving after the page is gone have nowhere to go.
      latest = -1;
    };
  }, [load, returns]);

  return state;
}
