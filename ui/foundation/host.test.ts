import { afterEach, describe, expect, it, vi } from 'vitest';
import { appInfo, hostServiceUrl, isInHost, openLink, windowLabel, type HostBridge } from './host';

function installHost(invoke: HostBridge['invoke'], label: unknown): ReturnType<typeof vi.fn> {
  const spy = vi.fn(invoke);
  window.__neugeut = { label, invoke: spy, listen: () => () => {} };
  return spy;
}

afterEach(() => {
  delete window.__neugeut;
  vi.restoreAllMocks();
});

describe('openLink', () => {
  const cases = [
    ['https://example.com/a?b=1', true],
    ['http://example.com', true],
    ['mailto:me@example.com', false],
    ['HTTPS://example.com', false], // the prefix test is case-sensitive
    ['javascript:alert(1)', false],
    [' https://example.com', false],
    ['', false],
  ] as const;

  it.each(cases)('outside the host, %s opens a tab: %s', (url, opens) => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    openLink(url);
    expect(open.mock.calls).toEqual(opens ? [[url, '_blank', 'noopener']] : []);
  });

  it.each(cases)('inside the host, %s goes to the default browser: %s', (url, opens) => {
    const open = vi.spyOn(window, 'open');
    const invoke = installHost(() => Promise.resolve(null), 'main');
    openLink(url);
    expect(invoke.mock.calls).toEqual(opens ? [['opener.open', { url }]] : []);
    expect(open).not.toHaveBeenCalled();
  });

  it('does not report a failure to open', async () => {
    installHost(() => Promise.reject(new Error('열 수 없어요')), 'main');
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    openLink('https://example.com');
    await new Promise((resolve) => setTimeout(resolve, 0));
    process.off('unhandledRejection', unhandled);
    expect(unhandled).not.toHaveBeenCalled();

    delete window.__neugeut;
    vi.spyOn(window, 'open').mockImplementation(() => {
      throw new Error('blocked');
    });
    expect(() => openLink('https://example.com')).not.toThrow();
  });
});

describe('host check and window label', () => {
  it('is off without the bridge, or with something that is not one', () => {
    expect([isInHost(), windowLabel()]).toEqual([false, null]);
    window.__neugeut = { label: 'mini' } as unknown as HostBridge;
    expect([isInHost(), windowLabel()]).toEqual([false, null]);
  });

  it.each([
    ['mini', 'mini'],
    ['main', 'main'],
    [undefined, null],
    [7, null],
  ])('label %j reads as %j', (label, expected) => {
    installHost(() => Promise.resolve(null), label);
    expect([isInHost(), windowLabel()]).toEqual([true, expected]);
  });
});

describe('appInfo', () => {
  const info = { name: '느긋살이', version: '0.1.1', shellVersion: '2.50.6', os: 'linux' };

  it('asks the host and keeps a well-formed answer', async () => {
    const invoke = installHost(() => Promise.resolve(info), 'main');
    await expect(appInfo()).resolves.toEqual(info);
    expect(invoke).toHaveBeenCalledWith('app_info', {});
  });

  it.each([
    ['a failed call', () => Promise.reject(new Error('no'))],
    ['a wrong shape', () => Promise.resolve({ ...info, version: 1 })],
    ['no answer', () => Promise.resolve(null)],
  ])('has none after %s', async (_name, invoke) => {
    installHost(invoke, 'main');
    await expect(appInfo()).resolves.toBeNull();
  });

  it('has none outside the host', async () => {
    await expect(appInfo()).resolves.toBeNull();
  });

  it('reads what the host placed on the bridge without asking, and checks its shape the same way', async () => {
    const invoke = vi.fn(() => Promise.resolve(info));
    window.__neugeut = { label: 'main', appInfo: info, invoke, listen: () => () => {} };
    await expect(appInfo()).resolves.toEqual(info);
    window.__neugeut = { label: 'main', appInfo: { ...info, serviceUrl: 'http://example.com' }, invoke, listen: () => () => {} };
    await expect(appInfo()).resolves.toBeNull();
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe('hostServiceUrl', () => {
  const info = { name: '느긋살이', version: '0.1.1', shellVersion: '2.50.6', os: 'linux' };

  it.each([
    ['the address the host placed on the bridge', { ...info, serviceUrl: 'http://127.0.0.1:40123' }, 'http://127.0.0.1:40123'],
    ['none when the host runs no service', { ...info, serviceUrl: null }, null],
    ['none from an older host', info, null],
    ['none for an address off this machine', { ...info, serviceUrl: 'http://evil.example:80' }, null],
    ['none for an address with a path', { ...info, serviceUrl: 'http://127.0.0.1:1/x' }, null],
    ['none for info of the wrong shape', { ...info, version: 1, serviceUrl: 'http://127.0.0.1:1' }, null],
    ['none without any info', undefined, null],
  ])('reads %s', (_name, appInfo, expected) => {
    window.__neugeut = { label: 'main', appInfo, invoke: () => Promise.resolve(null), listen: () => () => {} };
    expect(hostServiceUrl()).toBe(expected);
  });

  it('is none outside the host', () => {
    expect(hostServiceUrl()).toBeNull();
  });
});
