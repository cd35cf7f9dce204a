import { useEffect, useRef, useState } from 'react';
import { invoke, isInHost, listen } from './host';

// While the host starts its local service again, the screens say so calmly; every call made meanwhile
// fails as any network failure does, and the session waits in local storage for the service's return.
export const RECONNECTING_TEXT = '다시 연결하는 중…';
export const SERVICE_STATUS_EVENT = 'service-status';

export type ServiceStatus = { state: 'up' } | { state: 'away' } | { state: 'stopped'; message: string };

const UP: ServiceStatus = { state: 'up' };

// The host's status payload, or null when it has another shape.
export function readServiceStatus(value: unknown): ServiceStatus | null {
  if (typeof value !== 'object' || value === null) return null;
  const { state, message } = value as Record<string, unknown>;
  if (state === 'up' || state === 'away') return { state };
  if (state === 'stopped' && typeof message === 'string' && message !== '') return { state, message };
  return null;
}

// The local service's status as the host reports it; always up outside the host.
export function useServiceStatus(): ServiceStatus {
  const [status, setStatus] = useState<ServiceStatus>(UP);
  useEffect(() => {
    if (!isInHost()) return;
    let heard = false;
    const unlisten = listen(SERVICE_STATUS_EVENT, (payload) => {
      const next = readServiceStatus(payload);
      if (next === null) return;
      heard = true;
      setStatus(next);
    });
    // A window opened (or reloaded) during an outage asks where things stand; an event that arrived
    // meanwhile is newer than this answer.
    invoke('service_status').then(
      (answer) => {
        const current = readServiceStatus(answer);
        if (!heard && current !== null) setStatus(current);
      },
      () => {},
    );
    return unlisten;
  }, []);
  return status;
}

// Calls `reload` each time the host reports its service back after an outage, so a page whose loads
// failed meanwhile fills in again without the user leaving it; what the user is typing stays, since
// nothing is mounted again. `reload` may change identity: the latest one is called.
export function useServiceReturn(reload: () => unknown): void {
  const latest = useRef(reload);
  latest.current = reload;
  useEffect(() => {
    if (!isInHost()) return;
    let away = false;
    return listen(SERVICE_STATUS_EVENT, (payload) => {
      const next = readServiceStatus(payload);
      if (next === null) return;
      if (next.state !== 'up') {
        away = true;
      } else if (away) {
        away = false;
        latest.current();
      }
    });
  }, []);
}
