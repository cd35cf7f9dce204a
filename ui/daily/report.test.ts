import { describe, expect, it } from 'vitest';
import { toBriefingRow } from './dailyData';
import { briefingHour, bulletText, dailyReportOf, greetingOf, reportLook, waitingText, type BriefingRow } from './report';

const ROW: BriefingRow = {
  id: 'b1',
  date: '2025-03-10',
  text: '형, 오늘은 좀 쌀쌀하대\n- 어제는 1,980kcal 먹었어\n- 운동 3번째 날',
  status: 'sent',
  send_result: 'sent',
  facts: {},
  created_at: '2025-03-09T22:30:00.000Z',
};

describe('the daily report of a row', () => {
  it.each([
    ['dated today', '2025-03-10', '오늘의 느긋 리포트'],
    ['dated yesterday', '2025-03-09', '어제 리포트'],
    // The device's clock is a day behind the service's: still the newest report, not called today's.
    ['dated a day ahead', '2025-03-11', '어제 리포트'],
  ])('%s is labelled %s', (_, date, label) => {
    expect(dailyReportOf({ ...ROW, date }, '2025-03-10').label).toBe(label);
  });

  it('keeps the lines that have text, untrimmed, and drops empty and blank ones', () => {
    const text = '- 첫 줄도 대시로 시작\n\n   \n  - 들여쓴 줄 \n\t\n-마지막';
    const report = dailyReportOf({ ...ROW, text }, '2025-03-10');
    expect(report.lines).toEqual(['- 첫 줄도 대시로 시작', '  - 들여쓴 줄 ', '-마지막']);
    // The list shows the rest without the service's bullet; the first line is the lead, as written.
    expect(report.lines.slice(1).map(bulletText)).toEqual(['  - 들여쓴 줄 ', '마지막']);
    expect(bulletText('- 어제는 1,980kcal 먹었어')).toBe('어제는 1,980kcal 먹었어');
    expect(dailyReportOf({ ...ROW, text: '' }, '2025-03-10').lines).toEqual([]);
  });

  it.each([
    ['broken', '카카오 연결이 끊겨서 카톡으론 못 보냈어. 더보기 > 카카오톡 알림에서 다시 연결해줘'],
    ['no_consent', '카톡 메시지 동의가 없어서 여기만 띄웠어. 더보기 > 카카오톡 알림에서 다시 연결해줘'],
    ['failed', '카톡 전송이 잠깐 실패해서 여기만 띄웠어'],
    ['sent', null],
    ['', null],
    [null, null],
    ['toString', null],
  ])('delivery %j gives the notice %j', (send_result, notice) => {
    expect(dailyReportOf({ ...ROW, send_result }, '2025-03-10').notice).toBe(notice);
  });

  it.each([
    [{ serious: true }, true],
    [{ serious: 'true' }, false],
    [{ serious: 1 }, false],
    [{}, false],
    [null, false],
    ['{"serious":true}', false],
  ])('facts %j: serious %s', (facts, serious) => {
    expect(dailyReportOf({ ...ROW, facts }, '2025-03-10').serious).toBe(serious);
  });

  it('shows the mascot asleep without a report, worried over a serious one', () => {
    expect(reportLook(null)).toEqual({ mode: 'casual', expression: 'sleeping' });
    expect(reportLook(dailyReportOf(ROW, '2025-03-10'))).toEqual({ mode: 'casual', expression: 'default' });
    expect(reportLook(dailyReportOf({ ...ROW, facts: { serious: true } }, '2025-03-10'))).toEqual({
      mode: 'serious',
      expression: 'worried',
    });
  });
});

describe('the waiting text and the greeting', () => {
  it.each([
    ['07:30', 7],
    [null, 7],
    [undefined, 7],
    ['21:00', 21],
    ['9:15', 9],
    ['아침', 7],
    ['25:00', 7],
  ])('briefing time %j is sent at %i', (time, hour) => {
    expect(briefingHour(time)).toBe(hour);
  });

  it('says when the morning report comes', () => {
    expect(waitingText('07:30')).toBe('아직 오늘 리포트 전이야. 매일 아침 7시에 카톡이랑 여기 채워줄게');
  });

  it.each([
    ['민수', '민수야 왔어?'],
    ['지민', '지민아 왔어?'],
    ['Alex', 'Alex, 왔어?'],
    ['', '왔어?'],
    ['  ', '왔어?'],
    [null, '왔어?'],
  ])('nickname %j greets with %s', (nickname, title) => {
    expect(greetingOf(nickname)).toBe(title);
  });
});

describe('briefing rows read from the service', () => {
  it.each<[string, Record<string, unknown>, Partial<BriefingRow> | null]>([
    ['a whole row', {}, {}],
    ['a numeric id, no text', { id: 7, text: null }, { id: '7', text: '' }],
    ['no date', { date: null }, null],
    ['a date that is no day key', { date: '2025-03-10T00:00:00Z' }, null],
  ])('%s', (_, change, expected) => {
    expect(toBriefingRow({ ...ROW, ...change })).toEqual(expected === null ? null : { ...ROW, ...expected });
  });
});
