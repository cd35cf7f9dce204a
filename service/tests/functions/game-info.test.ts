// game-info as the game page calls it: GET with op and, last, client=desktop.

import type { SupabaseClient } from '@supabase/supabase-js';
import { FunctionsHttpError } from '@supabase/supabase-js';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type RunningService, signedUpClient, startService } from '../support/service';

let service: RunningService;
let client: SupabaseClient;

const gameInfo = (query: string) => client.functions.invoke(`game-info?${query}&client=desktop`, { method: 'GET' });

beforeAll(async () => {
  service = await startService();
  ({ client } = await signedUpClient(service));
});
afterAll(async () => {
  await service?.stop();
});

function expectStamp(data: Record<string, unknown>) {
  expect(data.source).toContain('샘플');
  expect(Number.isNaN(Date.parse(data.fetchedAt as string))).toBe(false);
  expect(data.stale).toBe(false);
}

describe('game-info', () => {
  it('lists every champion once, keyed as the game names them', async () => {
    const { data, error } = await gameInfo('op=champions');
    expect(error).toBeNull();
    expectStamp(data);
    const champions = data.champions as { id: string; key: string; name: string; nameEn: string }[];
    expect(champions.length).toBeGreaterThanOrEqual(172);
    expect(new Set(champions.map((c) => c.key.toLowerCase())).size).toBe(champions.length);
    expect(champions).toContainEqual({ id: 'MonkeyKing', key: 'MonkeyKing', name: '오공', nameEn: 'Wukong' });
    expect(champions).toContainEqual({ id: 'Zaahen', key: 'Zaahen', name: '자헨', nameEn: 'Zaahen' });
    for (const c of champions) expect(c.name && c.nameEn && c.id).toBeTruthy();
  });

  it("answers a champion's augments, most picked first, and adds them to the dictionary", async () => {
    expect((await client.from('game_augments').select('id')).data).toEqual([]);
    const { data } = await gameInfo('op=augments&champion=Ahri');
    expectStamp(data);
    const augments = data.augments as { id: number; name: string; desc: string; tier: number; popular: number }[];
    expect(augments.length).toBeGreaterThan(10);
    const popular = augments.map((a) => a.popular);
    expect(popular).toEqual([...popular].sort((a, b) => b - a));
    expect(augments[0]!.tier).toBeLessThanOrEqual(3);
    expect(augments.some((a) => a.desc.includes('<'))).toBe(true);

    const { data: dictionary } = await client.from('game_augments').select('id, name, description, plain').order('name');
    expect(dictionary!.map((d) => d.id).sort()).toEqual(augments.map((a) => a.id).sort());
    for (const d of dictionary!) {
      expect(d.description).toBe(augments.find((a) => a.id === d.id)!.desc);
      expect(d.plain).not.toMatch(/[<>]/);
    }
  });

  it("answers a champion's skills and build, keyed by the letters the game uses", async () => {
    const { data: ashe } = await gameInfo('op=champion&champion=Ashe');
    expectStamp(ashe);
    expect(ashe.champion).toEqual({ id: 'Ashe', key: 'Ashe', name: '애쉬', nameEn: 'Ashe' });
    expect(ashe.info.spells.map((s: { key: string }) => s.key)).toEqual(['Q', 'W', 'E', 'R']);
    expect(ashe.info.spells[0].cooldown).toEqual([]);
    expect(ashe.info.spells[1].cooldown).toHaveLength(5);
    expect(ashe.info.spells[3].desc).toContain('<status>');
    expect(ashe.build).toMatchObject({ boots: ['광전사의 군화'], runes: { primary: expect.any(Array), secondary: expect.any(Array) } });
  });

  it('answers every champion of the catalogue, saying plainly where the sample data has no skills', async () => {
    const { data: catalogue } = await gameInfo('op=champions');
    const written: string[] = [];
    for (const { id } of catalogue.champions as { id: string }[]) {
      const { data, error } = await gameInfo(`op=champion&champion=${id}`);
      expect(error, id).toBeNull();
      expect(data.champion.id).toBe(id);
      expect(data.info.passive.name, id).toBeTruthy();
      expect(data.info.spells.map((s: { key: string }) => s.key), id).toEqual(['Q', 'W', 'E', 'R']);
      for (const spell of data.info.spells) expect(Array.isArray(spell.cooldown)).toBe(true);
      expect(data.build.coreItems.length, id).toBeGreaterThan(0);
      if (data.info.spells[0].name.includes('샘플 데이터')) {
        // Nothing made up: no names, no cooldowns, and the passive says why.
        expect(data.info.passive.desc).toContain('샘플 데이터에 아직 없어요');
        for (const spell of data.info.spells) expect(spell).toMatchObject({ cooldown: [], desc: '' });
      } else {
        written.push(id);
        for (const spell of data.info.spells) expect(spell.desc, `${id} ${spell.key}`).not.toBe('');
      }
    }
    expect(written.length).toBeGreaterThanOrEqual(20);
    expect(written).toContain('Ahri');
  });

  it('answers the items with prices, a free one among them', async () => {
    const { data } = await gameInfo('op=items');
    expectStamp(data);
    const items = data.items as { id: number; name: string; gold: number; desc: string }[];
    expect(items.length).toBeGreaterThan(40);
    expect(items.some((i) => i.gold === 0)).toBe(true);
    for (const item of items) expect(Number.isInteger(item.gold)).toBe(true);
  });

  it.each([
    { query: 'op=nope', status: 400 },
    { query: 'client=desktop', status: 400 },
    { query: 'op=augments', status: 400 },
    { query: 'op=champion&champion=NoSuchChampion', status: 404 },
  ])('refuses $query with $status and an error text', async ({ query, status }) => {
    const { error } = await gameInfo(query);
    expect(error).toBeInstanceOf(FunctionsHttpError);
    const response = (error as FunctionsHttpError).context as Response;
    expect(response.status).toBe(status);
    expect(typeof ((await response.json()) as { error: unknown }).error).toBe('string');
  });

  it('refuses a caller without a session', async () => {
    const response = await fetch(`${service.url}/functions/v1/game-info?op=champions&client=desktop`, {
      headers: { apikey: 'sb_publishable_neugeut_local' },
    });
    expect(response.status).toBe(401);
    expect(await response.json()).toMatchObject({ error: '로그인이 필요해요' });
  });
});
