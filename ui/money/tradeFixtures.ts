// Trades and instruments for the money area's tests and benchmarks.

import type { Instrument, Trade } from './portfolio';

let made = 0;

/** A trade of instrument `id`; a number for `at` means minutes after 1 March 2025 00:00 UTC. */
export function trade(
  id: string,
  side: Trade['side'],
  quantity: number,
  price: number,
  at: string | number,
  extra: Partial<Trade> = {},
): Trade {
  const traded_at = typeof at === 'number' ? new Date(Date.UTC(2025, 2, 1) + at * 60_000).toISOString() : at;
  return { id: `t${++made}`, instrument_id: id, side, quantity, price, fee: 0, traded_at, reason: null, ...extra };
}

export function instrument(id: string, currency: 'KRW' | 'USD', extra: Partial<Instrument> = {}): Instrument {
  return {
    id,
    kind: currency === 'USD' ? 'us_stock' : 'crypto',
    symbol: `S${id}`,
    name: `Name ${id}`,
    name_ko: null,
    news_keywords: [],
    currency,
    ...extra,
  };
}

/**
 * The device's time zone for the tests of a block. Node reads `TZ` again whenever it is assigned, for
 * dates and for Intl alike, so rules that depend on the device's zone run under each zone in turn.
 */
export function useDeviceZone(zone: string, hooks: { beforeAll(fn: () => void): void; afterAll(fn: () => void): void }) {
  let before: string | undefined;
  hooks.beforeAll(() => {
    before = process.env.TZ;
    process.env.TZ = zone;
  });
  hooks.afterAll(() => {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  });
}

/** Two zones on either side of UTC, far enough apart to put the same instant on different dates. */
export const TEST_ZONES = ['Asia/Seoul', 'America/Los_Angeles'] as const;
