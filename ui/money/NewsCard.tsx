import { memo, useEffect, useState } from 'react';
import { openLink } from '../foundation/host';
import { Tag } from '../foundation/Tag';
import type { NewsItem } from './marketData';
import { NEWS_NOTE, newsMetaLine } from './news';

export interface NewsCardProps {
  instrumentId: string;
  loadNews: (instrumentId: string) => Promise<NewsItem[]>;
  /** The service's news is made up. */
  sample: boolean;
  /** Opens an item's address; the system's browser in the host. */
  onOpen?: (url: string) => void;
}

/** "최근 소식": the holding's relevant news of the last seven days, read once per opened panel. */
export const NewsCard = memo(function NewsCard({ instrumentId, loadNews, sample, onOpen = openLink }: NewsCardProps) {
  const items = useNews(instrumentId, loadNews);
  const now = new Date();
  return (
    <section className="card invest__card news" aria-labelledby={`news-${instrumentId}`}>
      <div className="interest__head">
        <h2 className="interest__title" id={`news-${instrumentId}`}>
          최근 소식{items !== null && items.length > 0 ? ` ${items.length}건` : ''}
        </h2>
        {sample && items !== null && items.length > 0 ? <Tag tone="danger">샘플 데이터</Tag> : null}
      </div>
      {items === null ? null : items.length === 0 ? (
        <p className="interest__empty">최근 7일 동안 이 종목이 주인공인 소식이 없어요</p>
      ) : (
        <>
          <ul className="news__list">
            {items.map((item) => (
              <li key={item.id}>
                <button type="button" className="news__item" onClick={() => onOpen(item.url)}>
                  <span className="news__headline">
                    {item.importance === 'high' ? (
                      <Tag tone="danger" className="news__important">
                        중요
                      </Tag>
                    ) : null}
                    {item.summary ?? item.title}
                  </span>
                  {item.summary !== null ? <span className="news__title">{item.title}</span> : null}
                  <span className="news__meta">{newsMetaLine(item, now)}</span>
                </button>
              </li>
            ))}
          </ul>
          <p className="news__note">{NEWS_NOTE}</p>
        </>
      )}
    </section>
  );
});

/** The news, or null until they arrive; a failed read is an empty list. */
function useNews(instrumentId: string, loadNews: (instrumentId: string) => Promise<NewsItem[]>): NewsItem[] | null {
  const [loaded, setLoaded] = useState<{ id: string; items: NewsItem[] } | null>(null);
  useEffect(() => {
    let live = true;
    loadNews(instrumentId).then(
      (items) => live && setLoaded({ id: instrumentId, items }),
      () => live && setLoaded({ id: instrumentId, items: [] }),
    );
    return () => {
      live = false;
    };
  }, [instrumentId, loadNews]);
  return loaded !== null && loaded.id === instrumentId ? loaded.items : null;
}
