import { act, cleanup, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { ServiceNotice } from './ServiceNotice';
import { readServiceStatus, useServiceReturn } from './serviceStatus';

afterEach(() => {
  cleanup();
  delete window.__neugeut;
});

describe('readServiceStatus', () => {
  it.each([
    [{ state: 'up', message: null }, { state: 'up' }],
    [{ state: 'away', message: null }, { state: 'away' }],
    [{ state: 'stopped', message: '멈췄어요' }, { state: 'stopped', message: '멈췄어요' }],
    [{ state: 'stopped', message: null }, null],
    [{ state: 'gone' }, null],
    ['away', null],
    [null, null],
  ])('reads %j as %j', (payload, expected) => {
    expect(readServiceStatus(payload)).toEqual(expected);
  });
});

// A bridge that answers `service_status` with `initial` and lets the test send the host's events.
function installHost(initial: unknown) {
  const handlers = new Set<(payload: unknown) => void>();
  let answer: (value: unknown) => void = () => {};
  window.__neugeut = {
    label: 'main',
    invoke: (command) =>
      command === 'service_status' ? new Promise((resolve) => (answer = resolve)) : Promise.resolve(null),
    listen: (_event, handler) => {
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
  };
  return {
    answer: () => act(() => answer(initial)),
    send: (payload: unknown) => act(() => handlers.forEach((handler) => handler(payload))),
  };
}

describe('ServiceNotice', () => {
  it('says it reconnects while the service is away, then goes, and shows the host giving up', async () => {
    const host = installHost({ state: 'up', message: null });
    render(<ServiceNotice />);
    await host.answer();
    expect(screen.queryByRole('status')).toBeNull();
    await host.send({ state: 'away', message: null });
    expect(screen.getByRole('status').textContent).toBe('다시 연결하는 중…');
    await host.send({ state: 'up', message: null });
    expect(screen.queryByRole('status')).toBeNull();
    await host.send({ state: 'stopped', message: '로컬 서비스가 계속 멈춰서…' });
    expect(screen.getByRole('alert').textContent).toBe('로컬 서비스가 계속 멈춰서…');
  });

  it('opened during an outage, asks the host; an event heard first is newer than the answer', async () => {
    const during = installHost({ state: 'away', message: null });
    render(<ServiceNotice />);
    await during.answer();
    expect(screen.getByRole('status').textContent).toBe('다시 연결하는 중…');
    cleanup();

    const late = installHost({ state: 'away', message: null });
    render(<ServiceNotice />);
    await late.send({ state: 'up', message: null });
    await late.answer();
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('shows nothing outside the host', () => {
    render(<ServiceNotice />);
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('useServiceReturn', () => {
  it('reloads once per return from an outage, with the latest reload, and never while up', async () => {
    const host = installHost({ state: 'up', message: null });
    const calls: string[] = [];
    const { rerender } = renderHook(({ name }) => useServiceReturn(() => calls.push(name)), {
      initialProps: { name: 'first' },
    });
    await host.send({ state: 'up', message: null });
    expect(calls).toEqual([]);
    await host.send({ state: 'away', message: null });
    await host.send({ state: 'away', message: null });
    rerender({ name: 'second' });
    await host.send({ state: 'up', message: null });
    await host.send({ state: 'up', message: null });
    expect(calls).toEqual(['second']);
    await host.send({ state: 'stopped', message: '멈췄어요' });
    await host.send({ state: 'up', message: null });
    expect(calls).toEqual(['second', 'second']);
  });
});
