// The only code that touches the host's bridge. The host places `window.__neugeut` in the main and mini
// windows before any page script runs; its absence means the screens run in a plain browser.

export type Unlisten = () => void;

export interface HostBridge {
  readonly label?: unknown;
  /** The host's application info, there before the page's scripts run (the same answer as `app_info`). */
  readonly appInfo?: unknown;
  invoke(command: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
}

declare global {
  interface Window {
    __neugeut?: HostBridge;
  }
}

function bridge(): HostBridge | null {
  if (typeof window === 'undefined') return null;
  const candidate = window.__neugeut;
  if (typeof candidate !== 'object' || candidate === null) return null;
  return typeof candidate.invoke === 'function' && typeof candidate.listen === 'function' ? candidate : null;
}

// True when the screens run inside the desktop host.
export function isInHost(): boolean {
  return bridge() !== null;
}

// The current window's label ("main" or "mini"), or null outside the host or when it cannot be read.
export function windowLabel(): string | null {
  const label = bridge()?.label;
  return typeof label === 'string' ? label : null;
}

// Calls a host command. Rejects with the host's message text; outside the host there is nobody to ask.
export function invoke(command: string, args: object = {}): Promise<unknown> {
  const host = bridge();
  if (host === null) return Promise.reject(new Error('데스크톱 앱 안에서만 쓸 수 있어요'));
  return host.invoke(command, args);
}

// Follows a host event until the returned function is called. Outside the host nothing ever arrives.
export function listen(event: string, handler: (payload: unknown) => void): Unlisten {
  const host = bridge();
  if (host === null) return () => {};
  return host.listen(event, handler);
}

// Opens an outside link: in the host through the system's default browser, in a plain browser in a
// new tab that cannot reach back into this page. Other schemes (mail, script, file…) are ignored, and
// a failure to open is not reported.
export function openLink(url: string): void {
  if (!url.startsWith('http://') && !url.startsWith('https://')) return;
  const host = bridge();
  if (host !== null) {
    host.invoke('opener.open', { url }).catch(() => {});
    return;
  }
  try {
    window.open(url, '_blank', 'noopener');
  } catch {
    // A blocked pop-up is not the user's problem to read about.
  }
}

export interface AppInfo {
  name: string;
  version: string;
  shellVersion: string;
  os: string;
  /** Why this copy never updates itself; null (or absent, from an older host) when it does. */
  updates?: string | null;
  /** Where the host runs the local service; null (or absent) when the screens use their built address. */
  serviceUrl?: string | null;
}

function isAppInfo(value: unknown): value is AppInfo {
  if (typeof value !== 'object' || value === null) return false;
  const record = value as Record<string, unknown>;
  const serviceUrl = record['serviceUrl'];
  return (
    ['name', 'version', 'shellVersion', 'os'].every((key) => typeof record[key] === 'string') &&
    (serviceUrl === undefined || serviceUrl === null || isServiceAddress(serviceUrl))
  );
}

// Only plain HTTP on this machine's loopback address: a bridge that named anything else would send the
// session's tokens there.
function isServiceAddress(value: unknown): value is string {
  return typeof value === 'string' && /^http:\/\/127\.0\.0\.1:\d{1,5}$/.test(value);
}

// The service address the host placed on the bridge before the screens' scripts ran, or null (a plain
// browser, a host running no service of its own, or an answer of the wrong shape).
export function hostServiceUrl(): string | null {
  const info = bridge()?.appInfo;
  return isAppInfo(info) && typeof info.serviceUrl === 'string' ? info.serviceUrl : null;
}

// The host's application info, or null outside the host, on a failed call or on an answer of the
// wrong shape. The host puts it on the bridge before the page's scripts run; only an older host is asked.
export async function appInfo(): Promise<AppInfo | null> {
  if (!isInHost()) return null;
  const placed = bridge()?.appInfo;
  if (placed !== undefined) return isAppInfo(placed) ? placed : null;
  try {
    const answer = await invoke('app_info');
    return isAppInfo(answer) ? answer : null;
  } catch {
    return null;
  }
}
