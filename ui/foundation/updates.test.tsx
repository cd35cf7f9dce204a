import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { UpdateBanner, UpdateButton, useUpdateController } from './UpdateBanner';
import {
  bridgeUpdateHost,
  UpdateController,
  type DownloadEvent,
  type UpdateHandle,
  type UpdateHost,
} from './updates';

// A host whose answers the test hands out one by one, so every state in between can be looked at.
class FakeHost implements UpdateHost {
  inside = true;
  checks: Array<{ resolve: (update: UpdateHandle | null) => void; reject: (failure: unknown) => void }> = [];
  installs: Array<{
    update: UpdateHandle;
    onEvent: (event: DownloadEvent) => void;
    resolve: () => void;
    reject: (failure: unknown) => void;
  }> = [];
  restarts = 0;
  restartFailure: unknown = undefined;
  timeouts: number[] = [];

  pendingCheck(index = -1) {
    const pending = this.checks.at(index);
    if (pending === undefined) throw new Error(`no check ${index}`);
    return pending;
  }
  pendingInstall(index = -1) {
    const pending = this.installs.at(index);
    if (pending === undefined) throw new Error(`no install ${index}`);
    return pending;
  }

  inHost() {
    return this.inside;
  }
  check(timeoutMs: number) {
    this.timeouts.push(timeoutMs);
    return new Promise<UpdateHandle | null>((resolve, reject) => this.checks.push({ resolve, reject }));
  }
  downloadAndInstall(update: UpdateHandle, onEvent: (event: DownloadEvent) => void) {
    return new Promise<void>((resolve, reject) => this.installs.push({ update, onEvent, resolve, reject }));
  }
  restart() {
    this.restarts += 1;
    return this.restartFailure === undefined ? Promise.resolve() : Promise.reject(this.restartFailure);
  }
  noSelfUpdate: string | null = null;
  whyNoSelfUpdate() {
    return Promise.resolve(this.noSelfUpdate);
  }
}

// The promises, written out here rather than taken from the code under test: the first automatic check a
// minute after start, then one every six hours, each given half a minute.
const ONE_MINUTE_MS = 60_000;
const SIX_HOURS_MS = 6 * 60 * 60_000;
const CHECK_TIMEOUT_MS = 30_000;

const UPDATE: UpdateHandle = { rid: 7, version: '0.2.0', body: '가계부가 빨라졌어요', date: '2026-12-01T00:00:00Z' };

async function offered(host: FakeHost, controller: UpdateController, update: UpdateHandle = UPDATE) {
  const checking = controller.check(true);
  host.pendingCheck().resolve(update);
  await checking;
}

describe('UpdateController checks', () => {
  it('a manual check goes through checking to available, latest or the error text', async () => {
    const host = new FakeHost();
    const controller = new UpdateController(host);

    const first = controller.check(true);
    expect(controller.state).toEqual({ status: 'checking' });
    expect(host.timeouts).toEqual([CHECK_TIMEOUT_MS]);
    host.pendingCheck(0).resolve(null);
    await first;
    expect(controller.state).toEqual({ status: 'latest' });

    const second = controller.check(true);
    host.pendingCheck(1).resolve({ version: '0.2.0', body: '' });
    await second;
    expect(controller.state).toEqual({ status: 'available', version: '0.2.0', notes: null });

    const failures: Array<[unknown, string]> = [
      ['서버가 응답하지 않아요', '업데이트를 확인하지 못했어요: 서버가 응답하지 않아요'],
      [new Error('매니페스트가 이상해요'), '업데이트를 확인하지 못했어요: 매니페스트가 이상해요'],
      [{ message: '시간 초과' }, '업데이트를 확인하지 못했어요: 시간 초과'],
      [42, '업데이트를 확인하지 못했어요: 알 수 없는 오류'],
      [null, '업데이트를 확인하지 못했어요: 알 수 없는 오류'],
    ];
    for (const [failure, message] of failures) {
      const check = controller.check(true);
      host.pendingCheck().reject(failure);
      await check;
      expect(controller.state).toEqual({ status: 'error', message });
    }
  });

  it('an automatic check only ever shows an update: nothing new and failures leave the state alone', async () => {
    const host = new FakeHost();
    const controller = new UpdateController(host);
    await offered(host, controller);
    controller.dismiss();

    for (const outcome of ['nothing', 'failure'] as const) {
      const check = controller.check(false);
      expect(controller.state).toEqual({ status: 'idle' });
      if (outcome === 'nothing') host.pendingCheck().resolve(null);
      else host.pendingCheck().reject(new Error('꺼져 있어요'));
      await check;
      expect(controller.state).toEqual({ status: 'idle' });
    }

    // From latest and from an error alike, an automatic check that finds an update offers it.
    for (const start of ['latest', 'error'] as const) {
      const manual = controller.check(true);
      if (start === 'latest') host.pendingCheck().resolve(null);
      else host.pendingCheck().reject('안 돼요');
      await manual;
      expect(controller.state.status).toBe(start);
      const automatic = controller.check(false);
      host.pendingCheck().resolve(UPDATE);
      await automatic;
      expect(controller.state).toEqual({ status: 'available', version: '0.2.0', notes: '가계부가 빨라졌어요' });
    }
  });

  it('does nothing at all outside the host', async () => {
    const host = new FakeHost();
    host.inside = false;
    const controller = new UpdateController(host);
    await controller.check(true);
    await controller.install();
    expect(controller.state).toEqual({ status: 'idle' });
    expect(host.checks).toHaveLength(0);
    expect(host.installs).toHaveLength(0);
  });
});

describe('UpdateController install', () => {
  it('shows the percent as pieces arrive, never above 100, then restarts', async () => {
    const host = new FakeHost();
    const controller = new UpdateController(host);
    await offered(host, controller);

    const install = controller.install();
    expect(controller.state).toEqual({ status: 'downloading', version: '0.2.0', percent: null });
    const { update, onEvent, resolve } = host.pendingInstall(0);
    expect(update).toBe(UPDATE);
    onEvent({ event: 'Started', data: { contentLength: 1000 } });
    const seen: Array<number | null> = [];
    for (const chunkLength of [4, 496, 500, 300]) {
      onEvent({ event: 'Progress', data: { chunkLength } });
      seen.push(controller.state.status === 'downloading' ? controller.state.percent : -1);
    }
    onEvent({ event: 'Finished', data: {} });
    expect(seen).toEqual([0, 50, 100, 100]);
    expect(host.restarts).toBe(0);
    resolve();
    await install;
    expect(host.restarts).toBe(1);
  });

  it.each([
    { label: 'without a length', data: {} },
    { label: 'with a null length', data: { contentLength: null } },
    { label: 'with a zero length', data: { contentLength: 0 } },
  ])('shows "…" throughout when Started comes $label', async ({ data }) => {
    const host = new FakeHost();
    const controller = new UpdateController(host);
    await offered(host, controller);
    const install = controller.install();
    const { onEvent, resolve } = host.pendingInstall(0);
    onEvent({ event: 'Started', data });
    for (const chunkLength of [100, 100]) {
      onEvent({ event: 'Progress', data: { chunkLength } });
      expect(controller.state).toEqual({ status: 'downloading', version: '0.2.0', percent: null });
    }
    resolve();
    await install;
  });

  it('a failed download or restart shows the error; the next check offers the update again', async () => {
    const host = new FakeHost();
    const controller = new UpdateController(host);
    await offered(host, controller);

    const install = controller.install();
    host.pendingInstall(0).reject('서명이 맞지 않아요');
    await install;
    expect(controller.state).toEqual({ status: 'error', message: '업데이트하지 못했어요: 서명이 맞지 않아요' });
    expect(host.restarts).toBe(0);

    const automatic = controller.check(false);
    host.pendingCheck().resolve(UPDATE);
    await automatic;
    expect(controller.state.status).toBe('available');

    host.restartFailure = new Error('다시 시작하지 못했어요');
    const again = controller.install();
    host.pendingInstall(1).resolve();
    await again;
    expect(controller.state).toEqual({ status: 'error', message: '업데이트하지 못했어요: 다시 시작하지 못했어요' });
  });

  it('without a found update install does nothing, and a check answer during a download changes nothing', async () => {
    const host = new FakeHost();
    const controller = new UpdateController(host);
    await controller.install();
    expect(controller.state).toEqual({ status: 'idle' });
    expect(host.installs).toHaveLength(0);

    await offered(host, controller);
    const late = controller.check(false);
    const install = controller.install();
    host.pendingCheck().resolve({ version: '0.3.0' });
    await late;
    expect(controller.state).toEqual({ status: 'downloading', version: '0.2.0', percent: null });
    await controller.check(true);
    expect(host.checks).toHaveLength(2);
    host.pendingInstall(0).resolve();
    await install;
  });
});

describe('UpdateController timers', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('checks after a minute and then every six hours, until stopped', async () => {
    const host = new FakeHost();
    const controller = new UpdateController(host);
    const stop = controller.start();
    await vi.advanceTimersByTimeAsync(ONE_MINUTE_MS - 1);
    expect(host.checks).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.checks).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(SIX_HOURS_MS - 1);
    expect(host.checks).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.checks).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(SIX_HOURS_MS);
    expect(host.checks).toHaveLength(3);

    stop();
    host.pendingCheck(2).resolve(UPDATE);
    await vi.advanceTimersByTimeAsync(SIX_HOURS_MS * 2);
    expect(host.checks).toHaveLength(3);
    expect(controller.state).toEqual({ status: 'idle' });
  });

  it('a dismissed offer comes back with the next automatic check', async () => {
    const host = new FakeHost();
    const controller = new UpdateController(host);
    const stop = controller.start();
    await vi.advanceTimersByTimeAsync(ONE_MINUTE_MS);
    host.pendingCheck(0).resolve(UPDATE);
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.state.status).toBe('available');
    controller.dismiss();
    expect(controller.state).toEqual({ status: 'idle' });
    await vi.advanceTimersByTimeAsync(SIX_HOURS_MS);
    host.pendingCheck(1).resolve(UPDATE);
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.state.status).toBe('available');
    stop();
  });

  it('schedules nothing outside the host', async () => {
    const host = new FakeHost();
    host.inside = false;
    new UpdateController(host).start();
    await vi.advanceTimersByTimeAsync(SIX_HOURS_MS * 2);
    expect(host.checks).toHaveLength(0);
  });
});

function Harness({ host }: { host: UpdateHost }) {
  const [controller, state] = useUpdateController(host);
  return (
    <>
      <UpdateBanner controller={controller} state={state} />
      <UpdateButton controller={controller} state={state} />
    </>
  );
}

describe('a copy that never updates itself', () => {
  const REASON = '이 빌드는 스스로 업데이트하지 않아요';

  it('answers a manual check calmly with the reason, and makes no automatic check', async () => {
    vi.useFakeTimers();
    try {
      const host = new FakeHost();
      host.noSelfUpdate = REASON;
      const controller = new UpdateController(host);
      const stop = controller.start();
      await vi.advanceTimersByTimeAsync(SIX_HOURS_MS * 2);
      expect(host.checks).toHaveLength(0);
      await controller.check(true);
      expect(controller.state).toEqual({ status: 'unavailable', message: REASON });
      expect(host.checks).toHaveLength(0);
      stop();
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows the reason as a note, not an alert, under a button that still reads 업데이트 확인', async () => {
    const host = new FakeHost();
    host.noSelfUpdate = REASON;
    render(<Harness host={host} />);
    await act(async () => {});
    fireEvent.click(screen.getByRole('button', { name: '업데이트 확인' }));
    expect(screen.getByRole('status').textContent).toContain(REASON);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('button', { name: '업데이트 확인' })).toBeTruthy();
    cleanup();
  });
});

describe('update banner and sidebar button', () => {
  afterEach(cleanup);

  const button = () => screen.getByRole('button', { name: /업데이트 확인|확인 중…|최신이에요|새 버전 있음|받는 중…/ });

  it('follow the controller from a manual check to the download', async () => {
    const host = new FakeHost();
    render(<Harness host={host} />);
    expect(button().textContent).toBe('업데이트 확인');
    expect(screen.queryByRole('status')).toBeNull();

    fireEvent.click(button());
    expect(button().textContent).toBe('확인 중…');
    expect(button()).toHaveProperty('disabled', true);
    await act(async () => host.pendingCheck(0).resolve(null));
    expect(button().textContent).toBe('최신이에요');
    expect(button()).toHaveProperty('disabled', false);
    expect(screen.queryByRole('status')).toBeNull();

    fireEvent.click(button());
    await act(async () => host.pendingCheck(1).resolve(UPDATE));
    expect(button().textContent).toBe('새 버전 있음');
    const offer = screen.getByRole('status');
    expect(offer.querySelector('.update-banner__text')?.textContent).toBe(
      '새 버전 v0.2.0이 있어요 · 가계부가 빨라졌어요. 받으면 앱이 잠깐 꺼졌다 다시 켜져요',
    );
    expect(offer.querySelector('b')?.textContent).toBe('v0.2.0');

    fireEvent.click(screen.getByRole('button', { name: '지금 업데이트' }));
    expect(button().textContent).toBe('받는 중…');
    expect(button()).toHaveProperty('disabled', true);
    expect(screen.getByRole('status').textContent).toBe('v0.2.0 받는 중… · 끝나면 다시 켜져요');
    expect(screen.queryAllByRole('button')).toEqual([button()]);
    await act(async () => {
      host.pendingInstall(0).onEvent({ event: 'Started', data: { contentLength: 200 } });
      host.pendingInstall(0).onEvent({ event: 'Progress', data: { chunkLength: 50 } });
    });
    expect(screen.getByRole('status').textContent).toBe('v0.2.0 받는 중 25% · 끝나면 다시 켜져요');
  });

  it('an offer without notes has no " · " part, and 나중에 hides it', async () => {
    const host = new FakeHost();
    render(<Harness host={host} />);
    fireEvent.click(button());
    await act(async () => host.pendingCheck(0).resolve({ version: '1.0.0', body: '' }));
    expect(screen.getByRole('status').querySelector('.update-banner__text')?.textContent).toBe(
      '새 버전 v1.0.0이 있어요. 받으면 앱이 잠깐 꺼졌다 다시 켜져요',
    );
    fireEvent.click(screen.getByRole('button', { name: '나중에' }));
    expect(screen.queryByRole('status')).toBeNull();
    expect(button().textContent).toBe('업데이트 확인');
  });

  it('a failure is an alert on the danger background until 닫기', async () => {
    const host = new FakeHost();
    render(<Harness host={host} />);
    fireEvent.click(button());
    await act(async () => host.pendingCheck(0).reject('연결이 끊겼어요'));
    const alert = screen.getByRole('alert');
    expect(alert.className).toBe('update-banner is-error');
    expect(alert.textContent).toContain('업데이트를 확인하지 못했어요: 연결이 끊겼어요');
    expect(button().textContent).toBe('업데이트 확인');
    fireEvent.click(screen.getByRole('button', { name: '닫기' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('the bridge host', () => {
  afterEach(() => {
    delete window.__neugeut;
  });

  it('passes the time-out, follows progress on its own channel and stops listening afterwards', async () => {
    const handlers = new Map<string, (payload: unknown) => void>();
    const calls: Array<[string, unknown]> = [];
    window.__neugeut = {
      label: 'main',
      invoke: async (command, args) => {
        calls.push([command, args]);
        if (command === 'updater.check') return { rid: 3, version: '0.2.0', body: null };
        if (command === 'updater.download_and_install') {
          const channel = (args as { channel: string }).channel;
          handlers.get(`updater://${channel}`)?.({ event: 'Started', data: {} });
          handlers.get(`updater://${channel}`)?.('not an event');
          handlers.get(`updater://${channel}`)?.({ event: 'Progress', data: { chunkLength: 5 } });
        }
        return null;
      },
      listen: (event, handler) => {
        handlers.set(event, handler);
        return () => handlers.delete(event);
      },
    };
    const update = await bridgeUpdateHost.check(CHECK_TIMEOUT_MS);
    expect(update).toEqual({ rid: 3, version: '0.2.0', body: null });
    const events: DownloadEvent[] = [];
    await bridgeUpdateHost.downloadAndInstall(update!, (event) => events.push(event));
    expect(events.map((event) => event.event)).toEqual(['Started', 'Progress']);
    expect(handlers.size).toBe(0);
    expect(calls[0]).toEqual(['updater.check', { timeout: CHECK_TIMEOUT_MS }]);
    expect(calls[1]?.[0]).toBe('updater.download_and_install');
    expect((calls[1]?.[1] as { rid: number }).rid).toBe(3);
  });
});
