// The screen side of the host's update channel: one controller per main layout that checks (on a timer
// and when the user asks), offers, downloads and installs an update, then has the host restart. The
// rules are here, apart from React, so that every state change can be tested with a fake host.

import { appInfo, invoke, isInHost, listen } from './host';

export type UpdateState =
  | { status: 'idle' }
  | { status: 'checking' }
  | { status: 'latest' }
  | { status: 'available'; version: string; notes: string | null }
  | { status: 'downloading'; version: string; percent: number | null }
  | { status: 'error'; message: string }
  // This copy never updates itself (a build without an update channel): said calmly, not as a failure.
  | { status: 'unavailable'; message: string };

export type UpdateStatus = UpdateState['status'];

/** What a check found: the host's handle, of which the screens read `version` and `body`. */
export interface UpdateHandle {
  rid?: unknown;
  version: string;
  body?: string | null;
  [field: string]: unknown;
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: string; data?: unknown };

/** What the controller needs of the host. */
export interface UpdateHost {
  inHost(): boolean;
  check(timeoutMs: number): Promise<UpdateHandle | null>;
  downloadAndInstall(update: UpdateHandle, onEvent: (event: DownloadEvent) => void): Promise<void>;
  restart(): Promise<void>;
  /** Why this copy of the application never updates itself, or null when it does. */
  whyNoSelfUpdate(): Promise<string | null>;
}

export const FIRST_CHECK_DELAY_MS = 60_000;
export const CHECK_INTERVAL_MS = 21_600_000;
export const CHECK_TIMEOUT_MS = 30_000;

export const CHECK_FAILED = '업데이트를 확인하지 못했어요: ';
export const INSTALL_FAILED = '업데이트하지 못했어요: ';
export const UNKNOWN_ERROR = '알 수 없는 오류';

/** The reason shown after a failure: its message, a plain text as it is, otherwise "알 수 없는 오류". */
export function reasonText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error) return failure.message;
  if (typeof failure === 'object' && failure !== null) {
    const message = (failure as { message?: unknown }).message;
    if (typeof message === 'string') return message;
  }
  return UNKNOWN_ERROR;
}

/** The percent of a download, or null while the total is unknown; never above 100. */
export function downloadPercent(received: number, total: number): number | null {
  if (!(total > 0)) return null;
  return Math.min(100, Math.round((received / total) * 100));
}

function notesOf(update: UpdateHandle): string | null {
  return typeof update.body === 'string' && update.body !== '' ? update.body : null;
}

export class UpdateController {
  private current: UpdateState = { status: 'idle' };
  private update: UpdateHandle | null = null;
  private readonly listeners = new Set<() => void>();
  private stopped = false;
  private noSelfUpdate: string | null = null;

  constructor(private readonly host: UpdateHost) {}

  get state(): UpdateState {
    return this.current;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private set(state: UpdateState): void {
    if (this.stopped) return;
    this.current = state;
    for (const listener of [...this.listeners]) listener();
  }

  /**
   * Schedules the automatic checks: one after a minute, then one every six hours. Only inside the host.
   * Answers the function that cancels them; after it, answers that arrive late change nothing.
   */
  start(timers: Pick<typeof globalThis, 'setTimeout' | 'clearTimeout' | 'setInterval' | 'clearInterval'> = globalThis): () => void {
    this.stopped = false;
    if (!this.host.inHost()) return () => {};
    this.host.whyNoSelfUpdate().then(
      (reason) => {
        this.noSelfUpdate = reason;
      },
      () => {},
    );
    let interval: ReturnType<typeof setInterval> | undefined;
    const first = timers.setTimeout(() => {
      void this.check(false);
      interval = timers.setInterval(() => void this.check(false), CHECK_INTERVAL_MS);
    }, FIRST_CHECK_DELAY_MS);
    return () => {
      this.stopped = true;
      timers.clearTimeout(first);
      if (interval !== undefined) timers.clearInterval(interval);
    };
  }

  // Read afresh after every wait: the state may have moved on meanwhile.
  private downloading(): boolean {
    return this.current.status === 'downloading';
  }

  async check(manual: boolean): Promise<void> {
    if (!this.host.inHost()) return;
    // A download under way is not interrupted by a timer's news, and the button is disabled meanwhile.
    if (this.downloading()) return;
    if (this.noSelfUpdate !== null) {
      if (manual) this.set({ status: 'unavailable', message: this.noSelfUpdate });
      return;
    }
    if (manual) this.set({ status: 'checking' });
    try {
      const update = await this.host.check(CHECK_TIMEOUT_MS);
      if (this.downloading()) return;
      if (update) {
        this.update = update;
        this.set({ status: 'available', version: update.version, notes: notesOf(update) });
      } else if (manual) {
        this.set({ status: 'latest' });
      }
    } catch (failure) {
      if (manual && !this.downloading()) {
        this.set({ status: 'error', message: CHECK_FAILED + reasonText(failure) });
      }
    }
  }

  async install(): Promise<void> {
    const update = this.update;
    if (update === null || this.downloading()) return;
    const version = update.version;
    this.set({ status: 'downloading', version, percent: null });
    let total = 0;
    let received = 0;
    try {
      await this.host.downloadAndInstall(update, (event) => {
        if (event.event === 'Started') {
          const length = (event.data as { contentLength?: unknown } | undefined)?.contentLength;
          total = typeof length === 'number' && Number.isFinite(length) ? length : 0;
        } else if (event.event === 'Progress') {
          const chunk = (event.data as { chunkLength?: unknown } | undefined)?.chunkLength;
          if (typeof chunk === 'number' && Number.isFinite(chunk)) received += chunk;
          this.set({ status: 'downloading', version, percent: downloadPercent(received, total) });
        }
      });
      await this.host.restart();
    } catch (failure) {
      this.set({ status: 'error', message: INSTALL_FAILED + reasonText(failure) });
    }
  }

  dismiss(): void {
    this.set({ status: 'idle' });
  }
}

let lastChannel = 0;

/** The update operations of the real host, over the bridge. */
export const bridgeUpdateHost: UpdateHost = {
  inHost: isInHost,
  async check(timeoutMs) {
    const answer = await invoke('updater.check', { timeout: timeoutMs });
    if (answer === null || answer === undefined) return null;
    if (typeof answer !== 'object' || typeof (answer as { version?: unknown }).version !== 'string') {
      throw new Error('업데이트 정보의 형식이 이상해요');
    }
    return answer as UpdateHandle;
  },
  async downloadAndInstall(update, onEvent) {
    // The progress arrives as events of a channel named for this one download.
    const channel = `update-${Date.now().toString(36)}-${++lastChannel}`;
    const unlisten = listen(`updater://${channel}`, (payload) => {
      if (typeof payload === 'object' && payload !== null && typeof (payload as { event?: unknown }).event === 'string') {
        onEvent(payload as DownloadEvent);
      }
    });
    try {
      await invoke('updater.download_and_install', { rid: update.rid, channel });
    } finally {
      unlisten();
    }
  },
  async restart() {
    await invoke('process.restart');
  },
  // The host's application info says so; an older host that does not say is taken to update itself.
  async whyNoSelfUpdate() {
    const reason = (await appInfo())?.updates;
    return typeof reason === 'string' && reason !== '' ? reason : null;
  },
};

/** The button label at the end of the sidebar's version line. */
export function updateButtonLabel(status: UpdateStatus): string {
  switch (status) {
    case 'checking':
      return '확인 중…';
    case 'latest':
      return '최신이에요';
    case 'available':
      return '새 버전 있음';
    case 'downloading':
      return '받는 중…';
    case 'idle':
    case 'error':
    case 'unavailable':
      return '업데이트 확인';
  }
}

export function isUpdateButtonDisabled(status: UpdateStatus): boolean {
  return status === 'checking' || status === 'downloading';
}

/** The banner's text while downloading. */
export function downloadingText(version: string, percent: number | null): string {
  return `v${version} 받는 중${percent === null ? '…' : ` ${percent}%`} · 끝나면 다시 켜져요`;
}
