// The webtoon list's rules hold on the service too: a client that skips the page's checks still cannot
// store a row the page would refuse, whether it adds the row or changes one.

import type { SupabaseClient } from '@supabase/supabase-js';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type RunningService, signedUpClient, startService } from '../support/service';

let service: RunningService;
let client: SupabaseClient;
let keptId: string;

const KEPT = { title: '화산귀환', days: ['wed', 'sun'], platform: 'naver', url: 'https://comic.naver.com/webtoon', status: 'reading' };

beforeAll(async () => {
  service = await startService();
  ({ client } = await signedUpClient(service));
  const { data, error } = await client.from('webtoons').insert(KEPT).select('id').single();
  if (error) throw new Error(error.message);
  keptId = data.id;
});
afterAll(async () => {
  await service?.stop();
});

const A60 = '가'.repeat(60);

// Each case is a change to a good row; `constraint` names the rule it breaks, or null when it is good.
const cases: Array<[string, Record<string, unknown>, string | null]> = [
  ['60 characters', { title: A60 }, null],
  ['60 characters and spaces around them', { title: ` ${A60}\u3000` }, null],
  ['61 characters', { title: `${A60}가` }, 'webtoons_title_check'],
  ['59 characters and an emoji, 61 code units', { title: `${'가'.repeat(59)}😀` }, 'webtoons_title_check'],
  ['an empty title', { title: '' }, 'webtoons_title_check'],
  ['spaces only, ideographic ones too', { title: ' \u3000\t\u00a0' }, 'webtoons_title_check'],
  ['no day', { days: [] }, 'webtoons_days_check'],
  ['an unknown day', { days: ['mon', 'monday'] }, 'webtoons_days_check'],
  ['a day in capitals', { days: ['MON'] }, 'webtoons_days_check'],
  ['a day twice', { days: ['mon', 'mon'] }, 'webtoons_days_check'],
  ['every day', { days: ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'] }, null],
  ['no address', { url: null }, null],
  ['an http:// address', { url: 'http://comic.naver.com' }, 'webtoons_url_check'],
  ['an address with no scheme', { url: 'comic.naver.com' }, 'webtoons_url_check'],
  ['a script address', { url: 'javascript:alert(1)' }, 'webtoons_url_check'],
  ['an empty address', { url: '' }, 'webtoons_url_check'],
  ['an address of 500 characters', { url: `https://${'a'.repeat(492)}` }, null],
  ['an address of 501 characters', { url: `https://${'a'.repeat(493)}` }, 'webtoons_url_check'],
];

describe('webtoon rows', () => {
  it('gives a new row the status reading', async () => {
    const { data, error } = await client
      .from('webtoons')
      .insert({ title: '나노마신', days: ['tue', 'fri'], platform: 'naver', url: null })
      .select('title, days, platform, url, status')
      .single();
    expect(error).toBeNull();
    expect(data).toEqual({ title: '나노마신', days: ['tue', 'fri'], platform: 'naver', url: null, status: 'reading' });
  });

  it('refuses a row that leaves out its days', async () => {
    const { error } = await client.from('webtoons').insert({ title: '요일 없는 웹툰' });
    expect(error?.code).toBe('23514');
    expect(error?.message).toContain('webtoons_days_check');
  });

  it.each(cases)('adding: %s', async (_, change, constraint) => {
    const { data, error } = await client
      .from('webtoons')
      .insert({ ...KEPT, ...change })
      .select('id');
    if (constraint === null) {
      expect(error).toBeNull();
      await client.from('webtoons').delete().eq('id', data![0]!.id);
      return;
    }
    expect(error?.code).toBe('23514');
    expect(error?.message).toBe(`new row for relation "webtoons" violates check constraint "${constraint}"`);
  });

  it.each(cases)('changing: %s', async (_, change, constraint) => {
    const { data, error } = await client.from('webtoons').update(change).eq('id', keptId).select('title, days, url');
    if (constraint === null) {
      expect(error).toBeNull();
      expect(data).toHaveLength(1);
      await client.from('webtoons').update(KEPT).eq('id', keptId);
      return;
    }
    expect(error?.code).toBe('23514');
    const { data: kept } = await client.from('webtoons').select('title, days, platform, url, status').eq('id', keptId).single();
    expect(kept).toEqual(KEPT);
  });

  it('leaves nothing of a batch with one bad row', async () => {
    const { error } = await client.from('webtoons').insert([
      { title: '좋은 웹툰', days: ['mon'] },
      { title: '나쁜 웹툰', days: ['someday'] },
    ]);
    expect(error?.code).toBe('23514');
    expect((await client.from('webtoons').select('title').in('title', ['좋은 웹툰', '나쁜 웹툰'])).data).toEqual([]);
  });
});
