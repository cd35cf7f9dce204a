import { describe, expect, it } from 'vitest';
import {
  daysLabel,
  deleteQuestion,
  readingOn,
  restingOf,
  validateWebtoon,
  webtoonRow,
  weekdayOf,
  weekFrom,
  type Webtoon,
  type WebtoonForm,
} from './webtoons';

const A60 = '가'.repeat(60);

describe('validateWebtoon', () => {
  // The first failing rule wins: title, then days, then the address.
  it.each<[string, string, string[], string | null, string | null]>([
    ['a good webtoon', '화산귀환', ['wed', 'sun'], 'https://comic.naver.com/webtoon', null],
    ['no address', '화산귀환', ['wed'], null, null],
    ['60 characters after trimming', `  ${A60}  `, ['mon'], null, null],
    ['61 characters', `${A60}가`, ['mon'], null, '제목은 1~60자예요'],
    ['an emoji counts twice: 59 + 2 code units', `${'가'.repeat(59)}😀`, ['mon'], null, '제목은 1~60자예요'],
    ['spaces only', '   ', ['mon'], null, '제목은 1~60자예요'],
    ['title before days', '', [], 'http://x', '제목은 1~60자예요'],
    ['no day', '나노마신', [], null, '연재 요일을 하나 이상 골라 주세요'],
    ['days before the address', '나노마신', [], 'http://x', '연재 요일을 하나 이상 골라 주세요'],
    ['an unknown day', '나노마신', ['mon', 'monday'], null, '요일이 이상해요'],
    ['a day in capitals', '나노마신', ['MON'], null, '요일이 이상해요'],
    ['http://', '나노마신', ['tue'], 'http://comic.naver.com', '주소는 https://로 시작해야 해요'],
    ['no scheme', '나노마신', ['tue'], 'comic.naver.com', '주소는 https://로 시작해야 해요'],
    ['500 characters', '나노마신', ['tue'], `https://${'a'.repeat(492)}`, null],
    ['501 characters', '나노마신', ['tue'], `https://${'a'.repeat(493)}`, '주소는 https://로 시작해야 해요'],
  ])('%s', (_, title, days, url, expected) => {
    expect(validateWebtoon(title, days, url)).toBe(expected);
  });
});

describe('webtoonRow', () => {
  const form: WebtoonForm = { title: '  나 혼자만 레벨업 ', days: ['thu', 'mon', 'sun'], platform: 'kakaopage', url: '' };

  it.each<[string, Partial<WebtoonForm>, ReturnType<typeof webtoonRow>]>([
    [
      'trims the title, reorders the days, stores a blank address as null, sends no status',
      { url: '   ' },
      { ok: true, row: { title: '나 혼자만 레벨업', days: ['mon', 'thu', 'sun'], platform: 'kakaopage', url: null } },
    ],
    [
      'trims the address and keeps a given status',
      { url: ' https://page.kakao.com ', status: 'paused', days: ['sun', 'sat'] },
      {
        ok: true,
        row: { title: '나 혼자만 레벨업', days: ['sat', 'sun'], platform: 'kakaopage', url: 'https://page.kakao.com', status: 'paused' },
      },
    ],
    ['fails with the rule it breaks', { url: 'http://page.kakao.com' }, { ok: false, message: '주소는 https://로 시작해야 해요' }],
    ['fails on an unknown day', { days: ['thu', 'holiday'] }, { ok: false, message: '요일이 이상해요' }],
  ])('%s', (_, change, expected) => {
    expect(webtoonRow({ ...form, ...change })).toEqual(expected);
  });
});

describe('daysLabel', () => {
  it.each<[string[], string]>([
    [['mon', 'thu', 'sun'], '월·목·일'],
    [['sun', 'thu', 'mon'], '월·목·일'],
    [['sat'], '토'],
    [['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun'], '매일'],
    [['sun', 'sat', 'fri', 'thu', 'wed', 'tue', 'mon'], '매일'],
    [['mon', 'tue', 'wed', 'thu', 'fri', 'sat'], '월·화·수·목·금·토'],
    [[], ''],
  ])('%j → %s', (days, expected) => {
    expect(daysLabel(days)).toBe(expected);
  });
});

function webtoon(title: string, days: Webtoon['days'], status: Webtoon['status'] = 'reading'): Webtoon {
  return { id: title, title, days, platform: 'naver', url: null, status };
}

describe('the week from today', () => {
  // 2025-03-10 was a Monday.
  it.each([
    ['2025-03-10', 'mon'],
    ['2025-03-11', 'tue'],
    ['2025-03-12', 'wed'],
    ['2025-03-13', 'thu'],
    ['2025-03-14', 'fri'],
    ['2025-03-15', 'sat'],
    ['2025-03-16', 'sun'],
    ['2024-02-29', 'thu'],
  ])('weekdayOf(%s) is %s', (key, expected) => {
    expect(weekdayOf(key)).toBe(expected);
  });

  it.each([
    ['mon', 'mon tue wed thu fri sat sun'],
    ['tue', 'tue wed thu fri sat sun mon'],
    ['wed', 'wed thu fri sat sun mon tue'],
    ['thu', 'thu fri sat sun mon tue wed'],
    ['fri', 'fri sat sun mon tue wed thu'],
    ['sat', 'sat sun mon tue wed thu fri'],
    ['sun', 'sun mon tue wed thu fri sat'],
  ] as const)('starting on %s', (today, order) => {
    expect(weekFrom([], today).map((group) => group.day).join(' ')).toBe(order);
  });

  const list = [
    webtoon('화산귀환', ['wed', 'sun']),
    webtoon('Omniscient', ['wed']),
    webtoon('나노마신', ['tue', 'wed']),
    webtoon('가비지타임', ['wed'], 'paused'),
    webtoon('전지적 독자 시점', ['mon', 'tue', 'wed', 'thu', 'fri', 'sat', 'sun']),
    webtoon('신의 탑', ['wed'], 'done'),
    webtoon('10년 만에', ['wed']),
  ];

  // Korean collation puts Hangul before Latin letters, where code point order would not.
  it('reads only the titles being read on the day, in Korean order', () => {
    expect(readingOn(list, 'wed').map((item) => item.title)).toEqual([
      '10년 만에',
      '나노마신',
      '전지적 독자 시점',
      '화산귀환',
      'Omniscient',
    ]);
    expect(readingOn(list, 'sat').map((item) => item.title)).toEqual(['전지적 독자 시점']);
  });

  it('puts a webtoon in every day card it runs on, and the rest apart in list order', () => {
    const week = weekFrom(list, 'thu');
    const titles = Object.fromEntries(week.map((group) => [group.day, group.items.map((item) => item.title)]));
    expect(titles).toEqual({
      thu: ['전지적 독자 시점'],
      fri: ['전지적 독자 시점'],
      sat: ['전지적 독자 시점'],
      sun: ['전지적 독자 시점', '화산귀환'],
      mon: ['전지적 독자 시점'],
      tue: ['나노마신', '전지적 독자 시점'],
      wed: ['10년 만에', '나노마신', '전지적 독자 시점', '화산귀환', 'Omniscient'],
    });
    expect(restingOf(list).map((item) => item.title)).toEqual(['가비지타임', '신의 탑']);
  });
});

it('asks about the title in double quotation marks', () => {
  expect(deleteQuestion('ABC')).toBe('"ABC"을(를) 목록에서 지울까요?');
});
