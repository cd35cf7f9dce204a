import { RECONNECTING_TEXT, useServiceStatus } from './serviceStatus';

// Over every screen, while the local service is away or after the host gave up on it.
export function ServiceNotice() {
  const status = useServiceStatus();
  switch (status.state) {
    case 'up':
      return null;
    case 'away':
      return (
        <div className="service-notice" role="status">
          {RECONNECTING_TEXT}
        </div>
      );
    case 'stopped':
      return (
        <div className="service-notice is-error" role="alert">
          {status.message}
        </div>
      );
  }
}
