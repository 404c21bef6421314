import { useEffect } from 'react';

export const NOT_FOUND_TITLE = '404: This page could not be found.';

export function NotFound() {
  useEffect(() => {
    const previous = document.title;
    document.title = NOT_FOUND_TITLE;
    return () => {
      document.title = previous;
    };
  }, []);
  return (
    <main className="not-found">
      <div className="not-found-inner">
        <h1 className="not-found-code">404</h1>
        <div className="not-found-text">
          <h2>This page could not be found.</h2>
        </div>
      </div>
    </main>
  );
}
