import { useEffect, useMemo, useState } from 'react';
import { deviceZone, todayKey } from '../foundation/days';
import { useServiceReturn } from '../foundation/serviceStatus';
import { interestsKey, loadDashboardData, type DashboardData, type DashboardLoads } from './dashboard';

/**
 * The cards' data, loaded when the dashboard opens and again whenever the list of interests changes.
 * The items of one load are stored together once all of them have settled; an older load that
 * answers late is dropped, and the data on screen stays until the newer one arrives.
 */
export function useDashboardData(interests: readonly string[], loads: DashboardLoads): DashboardData | null {
  const [data, setData] = useState<DashboardData | null>(null);
  const key = interestsKey(interests);
  // A new list with the same keys (a profile read again) is the same list: nothing reloads.
  const chosen = useMemo(() => [...interests], [key]);
  // The host's service back after an outage: the cards load again.
  const [returns, setReturns] = useState(0);
  useServiceReturn(() => setReturns((count) => count + 1));

  useEffect(() => {
    let current = true;
    void loadDashboardData(chosen, todayKey(), deviceZone(), loads).then((loaded) => {
      if (current) setData(loaded);
    });
    return () => {
      current = false;
    };
  }, [chosen, loads, returns]);

  return data;
}
